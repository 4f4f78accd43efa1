// What the example hosts do with the viewer control: build an orange
// triangle in front of the camera through the control's automation objects,
// and save what a window shows as a binary PPM picture.
#pragma once

#include <cstdio>
#include <vector>

#include "host/embed.h"

namespace TriangleHost {

using namespace Tarnwick::Platform;
using namespace Tarnwick::Viewer;

// The node of that name among a node's children; null when there is none.
inline cComPtr<IqoNode> childNamed(IqoNode* parent, const char* name) {
  uint32_t count = 0;
  parent->get_NumChildren(&count);
  for (uint32_t i = 0; i < count; ++i) {
    cComPtr<IqoNode> child;
    cBstr text;
    if (succeeded(parent->Child(i, child.out())) && child && succeeded(child->get_Name(text.out())) &&
        text.utf8() == name)
      return child;
  }
  return nullptr;
}

// Builds the triangle in the control's scene, hung below its camera.
inline HRESULT triangleBuild(IUnknown* control) {
  cComPtr<ITarnwickCtl> viewer;
  cComPtr<IqoScene> scene;
  HRESULT hr = queryInterface(control, viewer.out());
  if (succeeded(hr)) hr = viewer->get_Scene(scene.out());
  if (failed(hr)) return hr;

  // A mesh of three vertices, each with a place and a colour, and one face.
  cBstr position(kBindingPosition0), colour(kBindingColour0);
  BSTR bindings[] = {position.get(), colour.get()};
  TqoStream streams[] = {{EqoStreamVector3f, 0, &bindings[0], 1}, {EqoStreamColour, 0, &bindings[1], 1}};
  cComPtr<IqoMesh> mesh;
  if (failed(hr = scene->CreateMesh(cBstr("Triangle-Mesh").get(), streams, 2, 3, 1, mesh.out()))) return hr;
  const TqoVector3f corners[] = {{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}};
  for (uint32_t v = 0; v < 3; ++v) {
    mesh->SetVertexVector3f(v, 0, corners[v]);
    mesh->SetVertexColour(v, 1, colourWord(255, 128, 0));
  }
  mesh->SetFace(0, TqoFace{{0, 1, 2}, 0});  // counter-clockwise as the camera sees it
  if (failed(hr = mesh->Optimize(EqoOQHigh))) return hr;

  // The standard effect draws the vertex colours; a geometry node draws
  // the mesh with it, five units ahead of the default scene's camera.
  cComPtr<IqoMaterial> material;
  cComPtr<IqoNodeGeometry> node;
  if (failed(hr = scene->CreateMaterial(cBstr("Triangle-Paint").get(), cBstr("Standard").get(), material.out())) ||
      failed(hr = scene->CreateNodeGeometry(cBstr("Triangle").get(), node.out())))
    return hr;
  TqoPart part{mesh.get(), material.get()};
  node->SetParts(&part, 1);
  cComPtr<IqoNode> world;
  scene->get_World(world.out());
  const cComPtr<IqoNode> body = world ? childNamed(world.get(), "Default-Body") : nullptr;
  const cComPtr<IqoNode> camera = body ? childNamed(body.get(), "Default-Camera") : nullptr;
  if (!camera) return E_FAIL;
  if (failed(hr = node->put_Parent(camera.get()))) return hr;
  TqoMatrix4f ahead{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1}};  // row-major, translation last
  return node->put_Transform(ahead);
}

// Makes the viewer control in the container (the registered one, else the
// one installed beside the container), loads the default scene into it,
// activates it and builds the triangle there.
inline HRESULT triangleControl(Tarnwick::Host::cContainer& container) {
  HRESULT hr = container.create();
  if (succeeded(hr)) hr = container.load(nullptr);
  if (succeeded(hr)) hr = container.activate();
  if (succeeded(hr)) hr = triangleBuild(container.object());
  return hr;
}

// A visible 320 x 240 top-level window of a class of its own, whose pixels
// can be read back even where it is covered, on the display the program
// set (windowDisplaySet), else on the one it opens; null when there is no
// display or the window cannot be made (the reason is printed).
inline cWindow* hostWindowOpen(const char* className, const char* text, cWindow::tProcedure procedure) {
  if (!windowDisplay() && !windowDisplayOpen()) {
    std::fprintf(stderr, "%s: cannot open the X display\n", text);
    return nullptr;
  }
  windowClassRegister(className, procedure);
  tWindowCreate create;
  create.className = className;
  create.text = text;
  create.style = kStyleOverlappedWindow | kStyleVisible;
  create.width = 320;
  create.height = 240;
  cWindow* window = windowCreate(create);
  if (!window) {
    std::fprintf(stderr, "%s: cannot make its window\n", text);
    return nullptr;
  }
  window->contentsKeep();
  return window;
}

// The window's pixels as a binary PPM.
inline bool pictureSave(const cWindow& window, const char* fileName) {
  std::vector<uint8_t> pixels;
  int32_t width = 0, height = 0;
  if (!window.pixelsRead(pixels, width, height)) return false;
  FILE* file = std::fopen(fileName, "wb");
  if (!file) return false;
  std::fprintf(file, "P6\n%d %d\n255\n", width, height);
  for (size_t i = 0; i < pixels.size(); i += 4) {  // blue, green, red, alpha
    const uint8_t rgb[] = {pixels[i + 2], pixels[i + 1], pixels[i]};
    std::fwrite(rgb, 1, 3, file);
  }
  return std::fclose(file) == 0;
}

}  // namespace TriangleHost
