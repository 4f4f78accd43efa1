// Snapshot recording and the movie capture on the singleton application with
// the recording renderer: what each frame update records, the replay of the
// snapshots in order into the movie file (read back with ffprobe), the
// progress and cancel, the camera's aspect, the status overlay and the end
// state of every way a capture can end.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "platform/system/clock.h"
#include "platform/window/key_mouse.h"
#include "scene/application/application.h"
#include "scene/application/application_commands.h"
#include "scene/core/scene.h"
#include "scene/render/camera.h"
#include "scene/render/view.h"
#include "tests/application/application_access.h"
#include "tests/application/capture_support.h"
#include "tests/application/recording_app.h"
#include "tests/support/debug_capture.h"
#include "tests/support/recording_renderer.h"
#include "util/system/stopwatch.h"

namespace Tarnwick::Test {
namespace {

using namespace Scene;
using Util::cRefPtr;
using A = cApplicationAccess;
using tRect = cApplication::tRect;
using tPoint = cApplication::tPoint;
namespace fs = std::filesystem;

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// With an 8 x 8 window target, a bands node beside the camera, and a host
// that notes the status overlay.
class Capture : public cRecordingApp {
 protected:
  Capture() : cRecordingApp("Capture-Scene", 8, 8, 7'000'000'000ull) {}
  void SetUp() override {
    cRecordingApp::SetUp();
    if (HasFatalFailure()) return;
    bands = new cBandsNode("Bands");
    bands->parentSet(scene->world());
    A::watcher(app) = &status;
  }
  void TearDown() override {
    A::recordingStop(app);
    A::watcher(app) = nullptr;
    bands = nullptr;
    cRecordingApp::TearDown();
  }

  // Starts recording and records one frame per share of red rows.
  void record(const std::vector<float>& shares) {
    app.captureStart();
    for (float share : shares) {
      clock.advanceMs(40);
      bands->redShareSet(share);
      app.update();
    }
  }

  cRefPtr<cBandsNode> bands;
  cStatusLog status;
  cAlertLog alerts;
  cMovieTools tools;
};

TEST_F(Capture, RecordingKeepsOneSnapshotPerFrameUpdateStampedWithTheUpdateClock) {
  app.update();
  clock.advanceMs(25);
  app.update();
  EXPECT_TRUE(app.snapshots().empty()) << "nothing is recorded before the start";

  record({0.1f, 0.2f});
  app.captureStart();  // a new start forgets what was recorded
  EXPECT_TRUE(app.snapshotRecording());
  EXPECT_EQ(app.snapshotStart(), Util::updateClock().time());
  EXPECT_TRUE(app.snapshots().empty());
  EXPECT_EQ(status.shown, (std::vector<std::string>{"Capture", "Capture"}));

  std::vector<Base::tTime> stamps;
  for (int i = 0; i < 3; ++i) {
    clock.advanceMs(17);
    app.update();
    stamps.push_back(Util::updateClock().time());
  }
  // A frame without a target is skipped whole: no snapshot either.
  A::target(app) = nullptr;
  app.update();
  A::target(app) = target;

  ASSERT_EQ(app.snapshots().size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(app.snapshots()[i]->time(), stamps[i]);
    EXPECT_EQ(app.snapshots()[i]->scene(), scene);
  }
  EXPECT_NE(stamps[0], stamps[1]);
}

TEST_F(Capture, TheMovieHasOneFramePerSnapshotReplayedInOrder) {
  if (!cMovieTools::available()) GTEST_SKIP() << "ffmpeg tools missing";
  record({0.1f, 0.3f, 0.6f, 0.9f});
  const Base::tTime started = Util::updateClock().time();
  bands->redShareSet(0.5f);
  bands->drawn.clear();
  renderer->callsClear();
  cProgressLog progress;
  const std::string movie = tools.file("walk.wmv");

  app.movieCapture(&progress, movie.c_str(), 64, 48, 25.0f);

  EXPECT_EQ(bands->drawn, (std::vector<float>{0.1f, 0.3f, 0.6f, 0.9f})) << "each snapshot applied, then drawn";
  EXPECT_EQ(progress.positions, (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f}));
  EXPECT_EQ(cMovieTools::stream(movie), "wmv2,64,48,25/1,4");
  EXPECT_FALSE(app.snapshotRecording());
  EXPECT_TRUE(app.snapshots().empty());
  EXPECT_EQ(app.snapshotEnd(), started);
  EXPECT_EQ(status.shown, (std::vector<std::string>{"Capture", "", ""})) << "hidden at the start and the end";
  EXPECT_TRUE(alerts.alerts.empty());
  // One offscreen target of the movie's size for the whole capture.
  std::vector<std::string> targets;
  for (const std::string& call : renderer->calls())
    if (call.rfind("targetCreateOffscreen", 0) == 0) targets.push_back(call);
  EXPECT_EQ(targets, (std::vector<std::string>{"targetCreateOffscreen((0,0,64,48), 0x3)"}));

  // The camera keeps the movie's aspect until the next render takes the
  // window target's again.
  EXPECT_FLOAT_EQ(camera->aspect(), 64.0f / 48.0f);
  EXPECT_TRUE(app.render());
  EXPECT_FLOAT_EQ(camera->aspect(), 1.0f);
}

TEST_F(Capture, SnapCommandsRecordAndReplayIntoTestWmvInTheTemporaryFolder) {
  if (!cMovieTools::available()) GTEST_SKIP() << "ffmpeg tools missing";
  const char* previous = getenv("TMPDIR");
  const std::string kept = previous ? previous : "";
  setenv("TMPDIR", tools.file("").c_str(), 1);
  auto command = [](Util::cActionBuiltin* builtin) {
    cRefPtr<Util::cContext> context(new Util::cContext);
    builtin->execute(context, nullptr);
  };
  command(commandSnapCapture());
  EXPECT_TRUE(app.snapshotRecording());
  EXPECT_EQ(status.shown, (std::vector<std::string>{"Capture"}));
  for (float share : {0.2f, 0.8f}) {
    clock.advanceMs(40);
    bands->redShareSet(share);
    app.update();
  }
  bands->drawn.clear();
  command(commandSnapRestore());
  if (previous) setenv("TMPDIR", kept.c_str(), 1);
  else unsetenv("TMPDIR");

  EXPECT_EQ(bands->drawn, (std::vector<float>{0.2f, 0.8f}));
  // Two frames are too few for ffprobe to tell 30 frames a second apart
  // from the millisecond clock of the container.
  EXPECT_EQ(cMovieTools::stream(tools.file("test.wmv"), "codec_name,width,height,nb_read_frames"), "wmv2,800,600,2");
  EXPECT_FALSE(app.snapshotRecording());
}

// The snapshot movie always goes to test.wmv in the temporary folder, a
// folder every user may write: whatever holds that name first, a link to
// someone's file or another user's movie, is never followed or replaced.
// The movie is made beside it then, and the log says where it went.
TEST_F(Capture, SnapRestoreNeverWritesThroughWhatHoldsTheName) {
  if (!cMovieTools::available()) GTEST_SKIP() << "ffmpeg tools missing";
  const std::string folder = tools.file("shared");
  fs::create_directory(folder);
  const std::string name = folder + "/test.wmv", victim = tools.file("victim");
  const struct {
    const char* what;
    std::function<void()> plant;  // what holds the name before the capture
    bool replaced;                // the movie takes the name
  } cases[] = {
      {"nothing", [] {}, true},
      {"this user's old movie", [&] { std::ofstream(name) << "old movie"; }, true},
      {"a link to another file", [&] { fs::create_symlink(victim, name); }, false},
      {"a dangling link", [&] { fs::create_symlink(tools.file("nowhere"), name); }, false},
      {"another user's file",
       [&] {
         std::ofstream(name) << "their movie";
         if (::chown(name.c_str(), 65534, 65534) != 0) ADD_FAILURE() << "chown";
       },
       false},
  };
  const char* previous = getenv("TMPDIR");
  const std::string kept = previous ? previous : "";
  setenv("TMPDIR", folder.c_str(), 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "another user's file" && ::geteuid() != 0) continue;  // only root can make one
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directory(folder);
    { std::ofstream(victim) << "victim"; }
    c.plant();
    const bool wasLink = fs::is_symlink(name);
    std::string before;
    if (!wasLink && fs::exists(name)) before = readText(name);

    record({0.2f, 0.8f});
    cDebugCapture log;
    cRefPtr<Util::cContext> context(new Util::cContext);
    commandSnapRestore()->execute(context, nullptr);

    EXPECT_EQ(readText(victim), "victim");
    EXPECT_FALSE(fs::exists(tools.file("nowhere")));
    std::vector<std::string> made;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path() != name) made.push_back(entry.path().string());
    if (c.replaced) {
      EXPECT_TRUE(made.empty());
      EXPECT_EQ(cMovieTools::stream(name, "codec_name,nb_read_frames"), "wmv2,2");
      EXPECT_TRUE(log.has("Movie capture: the movie is \"" + name + "\"")) << log.text();
      continue;
    }
    EXPECT_EQ(fs::is_symlink(name), wasLink);
    if (!wasLink) {
      EXPECT_EQ(readText(name), before);
    }
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(fs::path(made[0]).extension(), ".wmv");
    EXPECT_EQ(cMovieTools::stream(made[0], "codec_name,nb_read_frames"), "wmv2,2");
    EXPECT_TRUE(log.has("the movie is \"" + made[0] + "\"")) << log.text();
  }
  if (previous) setenv("TMPDIR", kept.c_str(), 1);
  else unsetenv("TMPDIR");
}

TEST_F(Capture, EveryWayACaptureEnds) {
  const bool tools_ = cMovieTools::available();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::string missing = tools.file("no-such-folder/movie.wmv");
  const struct tCase {
    const char* name;
    int recorded;  // snapshots recorded before the capture
    int width, height;
    float fps;
    bool offscreen;   // the renderer makes offscreen targets
    bool unwritable;  // the movie's folder does not exist
    int cancelAfter;  // positions before the progress cancels; -1 never
    // What follows.
    bool alert;
    bool recording;    // still recording, snapshots kept
    int drawn;         // frames rendered
    int frames;        // frames in the file; -1: no file
  } cases[] = {
      {"no snapshots", 0, 32, 32, 30.0f, true, false, -1, false, false, 0, -1},
      {"cancelled at once", 3, 32, 32, 30.0f, true, false, 1, false, false, 1, 1},
      {"cancelled after two", 3, 32, 32, 30.0f, true, false, 2, false, false, 2, 2},
      {"no offscreen target", 3, 32, 32, 30.0f, false, false, -1, true, true, 0, -1},
      {"writer refuses the first frame", 3, 32, 32, 30.0f, true, true, -1, true, false, 1, -1},
      // Refused before anything opens.
      {"no width", 3, 0, 32, 30.0f, true, false, -1, true, true, 0, -1},
      {"negative height", 3, 32, -4, 30.0f, true, false, -1, true, true, 0, -1},
      {"below one frame a second", 3, 32, 32, 0.9f, true, false, -1, true, true, 0, -1},
      {"no frame rate", 3, 32, 32, nan, true, false, -1, true, true, 0, -1},
  };
  int index = 0;
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.frames > 0 && !tools_) continue;
    std::vector<float> shares;
    for (int i = 0; i < c.recorded; ++i) shares.push_back(0.25f * float(i + 1));
    record(shares);
    renderer->offscreenTargetsSet(c.offscreen);
    camera->aspectSet(2.0f);
    bands->drawn.clear();
    status.shown.clear();
    alerts.alerts.clear();
    cProgressLog progress(c.cancelAfter);
    const std::string movie = c.unwritable ? missing : tools.file(("case" + std::to_string(index++) + ".wmv").c_str());

    app.movieCapture(&progress, movie.c_str(), c.width, c.height, c.fps);

    EXPECT_EQ(alerts.alerts, c.alert ? std::vector<std::string>{"vexa Error: Cannot capture movie"}
                                     : std::vector<std::string>{});
    EXPECT_EQ(app.snapshotRecording(), c.recording);
    EXPECT_EQ(app.snapshots().size(), c.recording ? size_t(c.recorded) : 0u);
    EXPECT_EQ(int(bands->drawn.size()), c.drawn);
    if (c.frames < 0)
      EXPECT_FALSE(fs::exists(movie));
    else  // (too few frames for ffprobe to tell the rate)
      EXPECT_EQ(cMovieTools::stream(movie, "codec_name,width,height,nb_read_frames"),
                "wmv2,32,32," + std::to_string(c.frames));
    const bool opened = c.width > 0 && c.height > 0 && c.fps >= 1.0f;
    EXPECT_FLOAT_EQ(camera->aspect(), opened ? float(c.width) / float(c.height) : 2.0f);
    EXPECT_EQ(status.shown, opened ? std::vector<std::string>(c.recording ? 1 : 2, "")
                                   : std::vector<std::string>{});
    renderer->offscreenTargetsSet(true);
  }
}

}  // namespace
}  // namespace Tarnwick::Test
