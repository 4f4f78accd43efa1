// A host program that embeds the viewer control in a window of its own and
// builds an orange triangle in front of the camera through the control's
// automation objects.
//
//   triangle             until the window is closed
//   triangle N [FILE]    draws N frames, then ends; with FILE, saves the
//                        window as a binary PPM picture first
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/embed.h"

using namespace Tarnwick::Platform;
using namespace Tarnwick::Viewer;

namespace {

bool closed = false;

intptr_t frameProcedure(cWindow& window, const cWindowMessage& message) {
  if (message.kind == eWindowMessageKind::Destroy) closed = true;
  return cWindow::procedureDefault(window, message);
}

// The node of that name among a node's children; null when there is none.
cComPtr<IqoNode> childNamed(IqoNode* parent, const char* name) {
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
HRESULT triangleBuild(IUnknown* control) {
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

// The window's pixels as a binary PPM.
bool pictureSave(const cWindow& window, const char* fileName) {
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

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 0;
  const char* picture = argc > 2 ? argv[2] : nullptr;

  if (!windowDisplayOpen()) {
    std::fprintf(stderr, "triangle: cannot open the X display\n");
    return 1;
  }
  windowClassRegister("Triangle-Host", &frameProcedure);
  tWindowCreate create;
  create.className = "Triangle-Host";
  create.text = "triangle";
  create.style = kStyleOverlappedWindow | kStyleVisible;
  create.width = 320;
  create.height = 240;
  cWindow* window = windowCreate(create);
  if (!window) return 1;
  window->contentsKeep();  // its pixels can be read back even where it is covered

  int status = 0;
  {
    Tarnwick::Host::cContainer container(window);
    HRESULT hr = container.create();  // the registered control, else the one installed beside the container
    if (succeeded(hr)) hr = container.load(nullptr);  // the default scene
    if (succeeded(hr)) hr = container.activate();
    if (succeeded(hr)) hr = triangleBuild(container.object());
    if (failed(hr)) {
      std::fprintf(stderr, "triangle: the control failed (0x%08X)\n", unsigned(hr));
      status = 1;
    } else if (frames > 0) {
      if (container.framesRun(frames, 60000) != Tarnwick::Host::cContainer::eFramesEnd::Drawn) status = 1;
      else if (picture && !pictureSave(*window, picture)) status = 1;
    } else {
      while (!closed) windowsPump(100);
    }
    container.show(false);
    container.release(5000);
  }
  if (!closed) window->destroy();
  windowsPump(0);
  windowDisplayClose();
  return status;
}
