// A scene with a clip plane, a clip box with its handles and a distance
// measure, all shown, as a user meets it: drawn by the GL plug-in on Mesa
// as it was built, saved, and opened in mobuview, whose screenshot must
// show the same picture (ImageMagick's compare) and whose log no error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/system/clock.h"
#include "scene/application/application.h"
#include "scene/clip/clip.h"
#include "scene/clip/clip_box.h"
#include "scene/clip/measure.h"
#include "scene/core/scene.h"
#include "scene/render/camera.h"
#include "scene/render/view.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_registry.h"
#include "util/image/image_memory.h"
#include "util/renderer/renderer.h"
#include "util/store/file_manager.h"
#include "util/system/gate.h"

namespace Tarnwick::Test {
namespace {

namespace fs = std::filesystem;
using namespace Scene;
using Util::cRefPtr;

// mobuview's window.
constexpr int kWidth = 800, kHeight = 600;

class ClipsInMobuview : public ProgramRun {
 protected:
  void SetUp() override {
    ProgramRun::SetUp();
    ASSERT_EQ(cScene::current(), nullptr);
    ASSERT_TRUE(registry_.make("tw_clips_view", TW_RENDERER_GL_DIR));
    Util::cFileManager::instance()->pathAdd(TW_SUPPORT_DIR);
    // The handle scene, as beside the shipped library.
    Util::cFileManager::instance()->pathAdd(TW_GIZMO_FOLDER);
    clock.install();
    app.defaultSceneCreate(1.0f);
  }
  void TearDown() override {
    held.clear();
    {
      Util::cGateLock lock(*app.rendererGate());
      app.rendererLoad("none", true);
    }
    app.sceneDestroy();
    cScene::currentSet(nullptr);
    clock.uninstall();
    Util::cFileManager::instance()->pathRemove(TW_GIZMO_FOLDER);
    Util::cFileManager::instance()->pathRemove(TW_SUPPORT_DIR);
    registry_.release();
    ProgramRun::TearDown();
  }

  void frame() {
    clock.advanceMs(20);
    Util::cGateLock lock(*app.rendererGate());
    app.update();
  }

  // What the view shows, as a PNG that ImageMagick wrote.
  fs::path picture(const char* name) {
    Util::cGateLock lock(*app.rendererGate());
    const cRefPtr<Renderer::cRenderer> renderer(app.renderer());
    const cRefPtr<cView> view = app.view();
    const cRefPtr<cNodeCamera> camera = view ? view->camera() : nullptr;
    if (!renderer || !camera) return ADD_FAILURE() << "nothing to draw with", fs::path();
    const Base::cBounds2<int> rect({0, 0}, {kWidth, kHeight});
    cRefPtr<Renderer::cTarget> target;
    renderer->targetCreateOffscreen(target, rect, 3);
    cRefPtr<Util::cImage> image;
    Util::cImageMemory::create(image, Util::ePixelFormatB8G8R8, rect);
    if (!target || !image) return ADD_FAILURE() << "no target or image", fs::path();
    camera->aspectSet(float(kWidth) / float(kHeight));
    view->renderWithCamera(camera, target, 0, nullptr);
    EXPECT_TRUE(target->imageRead(image));
    const auto* bytes = static_cast<const uint8_t*>(image->raster(0, 0).data());
    const fs::path ppm = dir_ / (std::string(name) + ".ppm"), png = dir_ / (std::string(name) + ".png");
    {
      std::ofstream out(ppm, std::ios::binary);
      out << "P6 " << kWidth << " " << kHeight << " 255\n";
      for (int i = 0; i < kWidth * kHeight * 3; i += 3) out << bytes[i + 2] << bytes[i + 1] << bytes[i];
    }
    EXPECT_EQ(shell("convert '" + ppm.string() + "' '" + png.string() + "'").status, 0);
    return png;
  }

  // Pixels that differ between two pictures, as ImageMagick counts them.
  long differing(const fs::path& a, const fs::path& b) {
    const tRun run = shell("compare -metric AE -fuzz 3% '" + a.string() + "' '" + b.string() + "' null:");
    try {
      return std::stol(run.err);
    } catch (...) {
      ADD_FAILURE() << run.err;
      return -1;
    }
  }

  // Pixels that are not black, as ImageMagick counts them.
  long lit(const fs::path& png) {
    const tRun run =
        shell("convert '" + png.string() + "' -fill white +opaque black -colorspace gray -format '%[fx:mean*w*h]' info:");
    try {
      return std::lround(std::stod(run.out));
    } catch (...) {
      ADD_FAILURE() << run.out << run.err;
      return -1;
    }
  }

  cApplication& app = cApplication::instance();
  Platform::cVirtualClock clock{100000ull * 1000000ull};
  cTempRegistry registry_;
  std::vector<cRefPtr<cSceneComponent>> held;
};

TEST_F(ClipsInMobuview, ASavedSceneOpensAsItWasBuilt) {
  ASSERT_TRUE(std::getenv("DISPLAY")) << "this test needs an X display (scripts/test starts Xvfb)";
  // The tests' red quad before the camera; on it a plane, a box with its
  // handles and a measure, their guides and pick points shown. The clips
  // cut nothing: none of them is enabled.
  ASSERT_TRUE(app.sceneLoadFile(TW_QUAD_SCENE, nullptr));
  cRefPtr<cClipPlane> plane(new cClipPlane("Plane"));
  plane->point1Set({-3, 0, -8});
  plane->point2Set({3, 0, -6});
  plane->guidesShow(true);
  cRefPtr<cClipBox> box(new cClipBox("Box"));
  box->centreSet({0.5f, 1.5f, -5});
  box->sizeSet({1, 1, 0.5f});
  box->guidesShow(true);
  ASSERT_TRUE(box->handles() && box->handles()->hasChildren()) << "the handle scene is found";
  cRefPtr<cMeasureDistance> measure(new cMeasureDistance("Measure"));
  measure->point1Set({-1.5f, 0, -4});
  measure->point2Set({1.5f, 2.5f, -4});
  measure->showGuideSet(true);
  measure->activeSet(true);
  held = {plane, box, measure};
  {
    Util::cGateLock lock(*app.rendererGate());
    app.rendererLoad("GL", true);
  }
  ASSERT_TRUE(app.renderer());
  frame();
  frame();
  const fs::path built = picture("built");
  ASSERT_FALSE(built.empty());
  EXPECT_GT(lit(built), kWidth * kHeight / 4) << "the quad";

  const fs::path scene = dir_ / "clips.vexa";
  ASSERT_TRUE(app.sceneSave(scene.c_str(), nullptr));

  const fs::path shot = dir_ / "mobuview.png";
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const tRun run = shell("env -u EGL_PLATFORM ASAN_OPTIONS='" + std::string(sanitizer ? sanitizer : "") +
                         "' XDG_CONFIG_HOME='" + (dir_ / "config").string() +
                         "' TARNWICK_DEBUG_OUTPUT=1 LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=2 '" + std::string(TW_MOBUVIEW) + "' --frames 5 --screenshot '" +
                         shot.string() + "' '" + scene.string() + "'");
  ASSERT_EQ(run.status, 0) << run.err;
  // Its log (on standard error) read the whole file and said nothing wrong.
  EXPECT_NE(run.err.find("Loading scene from '" + scene.string() + "'"), std::string::npos) << run.err;
  for (const char* error : {"Serialize:", "Could not", "Cannot", "damaged", "undefined"})
    EXPECT_EQ(run.err.find(error), std::string::npos) << run.err;
  EXPECT_LT(differing(built, shot), kWidth * kHeight / 200) << "mobuview shows what was saved";

}

}  // namespace
}  // namespace Tarnwick::Test
