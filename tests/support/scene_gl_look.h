// The application singleton as the viewer starts it (its support archive
// mounted), its default scene emptied of the grid, background, label and
// panel, drawing through the GL plug-in on Mesa (found in the install
// folder of a temporary registry); frames are read back from an offscreen
// target. Tests hang what they draw from the camera, which looks down its
// own -z.
#pragma once

#include <string>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "scene/application/application.h"
#include "scene/core/scene.h"
#include "scene/geometry/mesh.h"
#include "scene/geometry/node_geometry.h"
#include "scene/material/material.h"
#include "scene/material/texture.h"
#include "scene/render/camera.h"
#include "scene/render/view.h"
#include "tests/support/gl_view.h"
#include "tests/support/temp_registry.h"
#include "util/image/image_memory.h"
#include "util/image/pixel_format.h"
#include "util/renderer/renderer.h"
#include "util/system/gate.h"
#include "util/system/module.h"

#ifndef TW_RENDERER_GL_DIR
#error "TW_RENDERER_GL_DIR names the folder of mobuRendererGL.so"
#endif

namespace Tarnwick::Test {

using Util::cRefPtr;

// One frame's pixels, top row first, three bytes each (blue, green, red).
struct tPicture {
  static constexpr int kWidth = 320, kHeight = 240;
  std::vector<uint8_t> bytes;
  const uint8_t* at(int x, int y) const { return bytes.data() + (size_t(y) * kWidth + size_t(x)) * 3; }
  // Red, green and blue at (x, y), as a host would write them.
  std::vector<int> rgb(int x, int y) const {
    if (bytes.empty()) return {};
    const uint8_t* p = at(x, y);
    return {p[2], p[1], p[0]};
  }
};

// Whether two colours are within a step of rounding.
inline bool near(const std::vector<int>& a, const std::vector<int>& b) {
  if (a.size() != 3 || b.size() != 3) return false;
  for (int c = 0; c < 3; ++c)
    if (std::abs(a[c] - b[c]) > 2) return false;
  return true;
}

class SceneGlLook : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Scene::cScene::current(), nullptr);
    ASSERT_TRUE(registry_.make("tw_scene_gl", TW_RENDERER_GL_DIR));
    app.init(Util::moduleHandle(), "Viewer");
    ASSERT_TRUE(app.defaultSceneCreate(1.0f));
    for (const char* name : {"Home-Grid", "Background", "Label", "Panel"}) app.sceneRemove(name);
    ASSERT_NO_FATAL_FAILURE(glRendererLoad(app, TW_RENDERER_GL_DIR));
  }
  void TearDown() override {
    if (!registry_.made()) return;
    {
      Util::cGateLock lock(*app.rendererGate());
      app.sceneDestroy();
    }
    app.supportUnmount();
    Scene::cScene::currentSet(nullptr);
    registry_.release();
  }

  // One update and one frame of the application's view, read back.
  tPicture frame() {
    Util::cGateLock lock(*app.rendererGate());
    app.update();
    tPicture picture;
    picture.bytes = glViewRead(app, tPicture::kWidth, tPicture::kHeight);
    return picture;
  }

  // A rectangle from (x0, y0) to (x1, y1) in its node's plane z = 0, facing
  // +z, each corner of the given colour, with texture coordinates over
  // [0, 1]: the streams the "Standard" effect reads. Built into the form
  // the renderer draws.
  static cRefPtr<Scene::cMesh> rectangle(float x0, float y0, float x1, float y1, const Base::cColour& colour) {
    using Renderer::tVertexStream;
    cRefPtr<Scene::cMesh> mesh(new Scene::cMesh("Rectangle",
                                                {tVertexStream{Util::kValueVector3f, false, Renderer::kVertexPosition},
                                                 tVertexStream{Util::kValueColour, false, Renderer::kVertexColour},
                                                 tVertexStream{Util::kValueVector2f, false, Renderer::kVertexTexture}},
                                                4, 2));
    const Base::cVector3<float> corners[] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
    const Base::cVector2<float> uv[] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (uint32_t i = 0; i < 4; ++i) {
      *mesh->vertex<Base::cVector3<float>>(0, i) = corners[i];
      *mesh->vertex<Base::cColour>(1, i) = colour;
      *mesh->vertex<Base::cVector2<float>>(2, i) = uv[i];
    }
    mesh->faces() = {Scene::tFace{{0, 1, 2}, 0}, Scene::tFace{{0, 2, 3}, 0}};
    mesh->optimize(0);
    return mesh;
  }

  // Red, green and blue, opaque.
  static Base::cColour rgb(int red, int green, int blue) {
    return Base::cColour(uint8_t(blue), uint8_t(green), uint8_t(red), 255);
  }

  // A texture of one colour.
  static cRefPtr<Scene::cTextureBitmap> plainTexture(const char* name, const Base::cColour& colour) {
    cRefPtr<Util::cImage> image;
    Util::cImageMemory::create(image, Util::ePixelFormatB8G8R8A8, Base::cBounds2<int>({0, 0}, {4, 4}));
    Util::cImageRaster& raster = image->raster(0, 0);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        uint8_t* p = raster.data() + size_t(y) * size_t(raster.pitch()) + size_t(x) * 4;
        p[0] = colour.blue, p[1] = colour.green, p[2] = colour.red, p[3] = colour.alpha;
      }
    cRefPtr<Scene::cTextureBitmap> texture(new Scene::cTextureBitmap(name));
    texture->formatSet(Scene::cTexture::eKind2D, Util::ePixelFormatB8G8R8A8, 4, 4, 0);
    texture->bitmapSet(image);
    return texture;
  }

  // A "Standard" material, showing the texture when one is given.
  static cRefPtr<Scene::cMaterial> standard(const char* name, const cRefPtr<Scene::cTexture>& texture = nullptr) {
    cRefPtr<Scene::cMaterial> material(new Scene::cMaterial(name, "Standard"));
    if (texture)
      if (const cRefPtr<Util::cValue> map = material->attributeCreate("DiffuseMap", Util::kValueRef))
        map->set(cRefPtr<Util::cRefCount>(texture.get()));
    return material;
  }

  // A node of one part hung from the camera, `distance` before it.
  cRefPtr<Scene::cNodeGeometry> show(const char* name, const cRefPtr<Scene::cMesh>& mesh,
                                     const cRefPtr<Scene::cMaterial>& material, float distance) {
    cRefPtr<Scene::cNodeGeometry> node(new Scene::cNodeGeometry(name));
    node->partsSet({Scene::tGeometryPart{mesh, material}});
    node->transformSet(Base::cMatrix4<float>::translation(0.0f, 0.0f, -distance));
    node->parentSet(cRefPtr<Scene::cNode>(app.camera().get()));
    return node;
  }

  Scene::cApplication& app = Scene::cApplication::instance();
  cTempRegistry registry_;
};

}  // namespace Tarnwick::Test
