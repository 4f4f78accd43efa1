// The GL renderer in a test's application: loaded from the plug-in of this
// build, and the application's view drawn off screen and read back.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "scene/application/application.h"
#include "scene/render/camera.h"
#include "scene/render/view.h"
#include "util/image/image_memory.h"
#include "util/image/pixel_format.h"
#include "util/math/bounds.h"
#include "util/renderer/renderer.h"
#include "util/system/gate.h"

namespace Tarnwick::Test {

// Loads the GL renderer from the plug-in in `pluginDir` (which a temporary
// registry names as the install folder) and checks that it is that plug-in
// which answered. Call through ASSERT_NO_FATAL_FAILURE.
inline void glRendererLoad(Scene::cApplication& app, const std::string& pluginDir) {
  Util::cGateLock lock(*app.rendererGate());
  app.rendererLoad("GL", true);
  void* plugin = dlopen((pluginDir + "mobuRendererGL.so").c_str(), RTLD_LAZY | RTLD_NOLOAD);
  ASSERT_TRUE(plugin) << "the GL plug-in did not load";
  dlclose(plugin);
}

// The application's view drawn with its camera into a width x height
// offscreen target and read back: rows from the top, three bytes (blue,
// green, red) a pixel. Empty, with a failure added, when there is nothing
// to draw with. The caller holds the renderer's gate.
inline std::vector<uint8_t> glViewRead(Scene::cApplication& app, int width, int height) {
  const Util::cRefPtr<Scene::cView> view = app.view();
  const Util::cRefPtr<Scene::cNodeCamera> camera = app.camera();
  Renderer::cRenderer* renderer = view ? view->renderer() : nullptr;
  if (!renderer || !camera) {
    ADD_FAILURE() << "the default scene has no view, camera or renderer";
    return {};
  }
  camera->aspectSet(float(width) / float(height));
  const Base::cBounds2<int> rect({0, 0}, {width, height});
  Util::cRefPtr<Renderer::cTarget> target;
  renderer->targetCreateOffscreen(target, rect, 3);
  Util::cRefPtr<Util::cImage> image;
  Util::cImageMemory::create(image, Util::ePixelFormatB8G8R8, rect);
  if (!target || !image) {
    ADD_FAILURE() << "no offscreen target";
    return {};
  }
  Util::cImageRaster& raster = image->raster(0, 0);
  raster.clear();
  view->renderWithCamera(camera, target, 0, nullptr);
  target->imageRead(image);
  std::vector<uint8_t> bytes(size_t(width) * size_t(height) * 3);
  for (int y = 0; y < height; ++y)
    std::copy_n(raster.data() + size_t(y) * size_t(raster.pitch()), size_t(width) * 3,
                bytes.begin() + ptrdiff_t(size_t(y) * size_t(width) * 3));
  return bytes;
}

}  // namespace Tarnwick::Test
