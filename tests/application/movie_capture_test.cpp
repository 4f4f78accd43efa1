// The movie capture for real: the OpenGL renderer plug-in on Mesa's
// software rasteriser draws each replayed snapshot into a pixel buffer, the
// pixels read back go to the WMV writer, and ffprobe and ffmpeg say what
// the file holds.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/system/registry.h"
#include "platform/window/key_mouse.h"
#include "scene/application/application.h"
#include "scene/core/scene.h"
#include "scene/render/camera.h"
#include "scene/render/view.h"
#include "tests/application/application_access.h"
#include "tests/application/capture_support.h"
#include "tests/support/gl_view.h"
#include "tests/support/temp_registry.h"
#include "util/system/gate.h"

namespace Tarnwick::Test {
namespace {

using namespace Scene;
using Platform::eRegistryHive;
using Util::cRefPtr;
using A = cApplicationAccess;

// The singleton drawing through the GL plug-in, found in the install folder
// of a temporary registry, with a scene of a camera and a bands node.
class MovieCapture : public testing::Test {
 protected:
  void SetUp() override {
    if (!cMovieTools::available()) GTEST_SKIP() << "ffmpeg tools missing";
    ASSERT_EQ(cScene::current(), nullptr);
    ASSERT_TRUE(registry_.make("tw_moviecapture", TW_RENDERER_GL_DIR));
    previousState = Platform::keyMouseStateSet(&keys);

    scene = new cScene("Movie-Scene");
    camera = new cNodeCamera("Default-Camera");
    camera->parentSet(scene->world());
    bands = new cBandsNode("Bands");
    bands->parentSet(scene->world());
    view = new cView("Default-View");
    view->cameraSet(camera);
    A::scene(app) = scene;
    A::camera(app) = camera;
    A::view(app) = view;
    ASSERT_NO_FATAL_FAILURE(glRendererLoad(app, TW_RENDERER_GL_DIR));
  }
  void TearDown() override {
    if (!registry_.made()) return;
    A::recordingStop(app);
    {
      Util::cGateLock lock(*app.rendererGate());
      app.rendererLoad("none", true);
      A::renderer(app) = nullptr;
      A::target(app) = nullptr;
    }
    A::scene(app) = nullptr;
    A::camera(app) = nullptr;
    A::view(app) = nullptr;
    view = nullptr;
    bands = nullptr;
    camera = nullptr;
    scene = nullptr;
    cScene::currentSet(nullptr);
    Platform::keyMouseStateSet(previousState);
    registry_.release();
  }

  // Records one frame update per share of red rows.
  void record(int frames, float firstShare, float lastShare) {
    app.captureStart();
    for (int i = 0; i < frames; ++i) {
      bands->redShareSet(firstShare + (lastShare - firstShare) * float(i) / float(frames - 1));
      Util::cGateLock lock(*app.rendererGate());
      app.update();
    }
  }

  cApplication& app = cApplication::instance();
  cTempRegistry registry_;
  Platform::cKeyMouseStateScripted keys;
  Platform::cKeyMouseState* previousState = nullptr;
  cRefPtr<cScene> scene;
  cRefPtr<cNodeCamera> camera;
  cRefPtr<cBandsNode> bands;
  cRefPtr<cView> view;
  cMovieTools tools;
};

TEST_F(MovieCapture, AHundredRecordedFramesMakeAHundredUprightMovieFrames) {
  record(100, 0.25f, 0.75f);
  const std::string movie = tools.file("walk.wmv");
  app.movieCapture(nullptr, movie.c_str(), 800, 600, 30.0f);

  EXPECT_EQ(cMovieTools::stream(movie), "wmv2,800,600,30/1,100");
  EXPECT_FALSE(app.snapshotRecording());
  // Red above blue, the boundary where each frame's snapshot put it: a
  // quarter down in the first frame, three quarters in the last.
  const struct {
    int frame;
    int row;
    const char* colour;
  } samples[] = {
      {0, 30, "red"},   {0, 120, "red"},   {0, 180, "blue"}, {0, 570, "blue"},
      {99, 30, "red"},  {99, 420, "red"},  {99, 480, "blue"}, {99, 570, "blue"},
  };
  std::vector<uint8_t> first = tools.frame(movie, 0, 800, 600);
  std::vector<uint8_t> last = tools.frame(movie, 99, 800, 600);
  for (const auto& s : samples)
    for (int x : {8, 400, 792})
      EXPECT_EQ(colourName(s.frame ? last : first, 800, x, s.row), s.colour)
          << "frame " << s.frame << " at (" << x << ", " << s.row << ")";
}

TEST_F(MovieCapture, TheFrameRateIsCutToWholeFrames) {
  record(30, 0.5f, 0.5f);
  const std::string movie = tools.file("rate.wmv");
  app.movieCapture(nullptr, movie.c_str(), 64, 48, 29.97f);
  EXPECT_EQ(cMovieTools::stream(movie), "wmv2,64,48,29/1,30");
}

}  // namespace
}  // namespace Tarnwick::Test
