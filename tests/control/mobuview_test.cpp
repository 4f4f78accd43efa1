// mobuview as a user runs it, on the X display the suite runs (scripts/test
// starts an Xvfb), with a registry of its own: registration, a batch run
// that writes a screenshot read back by ImageMagick while another window
// covers mobuview's, a scene that captures a movie on X servers of the
// test's own, read back by ffprobe and ffmpeg, and the exit status of each
// way a run fails.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "platform/system/registry.h"
#include "tests/support/movie_tools.h"
#include "tests/support/program_run.h"
#include "tests/support/xvfb.h"

// Last: Xlib defines names (None, Bool, Status) as macros.
#include <X11/Xlib.h>

namespace Tarnwick::Test {
namespace {

namespace fs = std::filesystem;
using Platform::eRegistryHive;

const std::string kProgram = TW_MOBUVIEW;
const std::string kLibrary = TW_CONTROL_LIBRARY;
const std::string kQuadScene = TW_QUAD_SCENE;
const std::string kQuadCaptureScene = TW_QUAD_CAPTURE_SCENE;
const std::string kSceneWriter = TW_APPLICATION_PROGRAM;

// Another program's black window over the whole screen, raised again every
// few milliseconds so that it stays above any window mapped after it.
class cCover {
 public:
  cCover() : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display_, DefaultScreen(display_));
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, 1280, 1024, 0, CopyFromParent,
                            InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display_, window_);
    XSync(display_, False);
    raiser_ = std::thread([this] {
      while (!stop_) {
        XRaiseWindow(display_, window_);
        XSync(display_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  ~cCover() {
    if (!display_) return;
    stop_ = true;
    raiser_.join();
    XCloseDisplay(display_);
  }
  bool made() const { return display_ != nullptr; }

 private:
  Display* display_;
  Window window_ = 0;
  std::atomic<bool> stop_{false};
  std::thread raiser_;
};

class MobuviewWindow : public ProgramRun {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::getenv("DISPLAY")) << "these tests need an X display (scripts/test starts Xvfb)";
    ProgramRun::SetUp();
    Platform::registryRootSet(eRegistryHive::user, (dir_ / "config" / "Tarnwick").string().c_str());
  }
  void TearDown() override {
    Platform::registryRootSet(eRegistryHive::user, nullptr);
    ProgramRun::TearDown();
  }

  // Runs mobuview (or `program`) with the arguments, its registry in the
  // test's folder.
  // Under the sanitizers each run is checked as the suite is, leaks
  // included: mobuview ends clean however it ends.
  tRun run(const std::string& arguments, const std::string& program = kProgram, const std::string& environment = "") {
    return shell(environment + " XDG_CONFIG_HOME='" + (dir_ / "config").string() +
                 "' LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=2 '" + program + "' " + arguments);
  }
  std::string classes(const std::string& key, const char* name = nullptr) {
    std::string value;
    if (!Platform::registryValueGet(eRegistryHive::user, ("Software\\Classes\\" + key).c_str(), name, value))
      return "<none>";
    return value;
  }
  // Every key below the classes root and every value, one line each:
  // "KEY" and "KEY|NAME=VALUE" ("@" names the default value).
  std::set<std::string> classesDump() {
    std::set<std::string> lines;
    const std::function<void(const std::string&)> walk = [&](const std::string& key) {
      const std::string full = "Software\\Classes" + (key.empty() ? "" : "\\" + key);
      if (!key.empty()) lines.insert(key);
      for (const std::string& name : Platform::registryValueNames(eRegistryHive::user, full.c_str())) {
        std::string value;
        Platform::registryValueGet(eRegistryHive::user, full.c_str(), name.c_str(), value);
        lines.insert(key + "|" + (name.empty() ? "@" : name) + "=" + value);
      }
      for (const std::string& below : Platform::registryKeyNames(eRegistryHive::user, full.c_str()))
        walk(key.empty() ? below : key + "\\" + below);
    };
    walk("");
    return lines;
  }
  // ImageMagick's answer about a picture.
  std::string identify(const fs::path& picture, const std::string& format) {
    const fs::path answer = dir_ / "identify";
    const std::string command =
        "identify -format '" + format + "' '" + picture.string() + "' >'" + answer.string() + "' 2>/dev/null";
    return shellRun(command) == 0 ? fileText(answer) : "<unreadable>";
  }
};

TEST_F(MobuviewWindow, RegistersRendersAScreenshotAndUnregisters) {
  const tRun registered = run("--register");
  ASSERT_EQ(registered.status, 0) << registered.err;
  const std::string clsid = "CLSID\\{22867781-09AF-4C96-BFC1-2CD83EDCAF82}";
  EXPECT_EQ(classes("Tarnwick.mobuControl\\CurVer"), "Tarnwick.mobuControl.1");
  EXPECT_EQ(classes("Tarnwick.mobuControl.1\\CLSID"), "{22867781-09AF-4C96-BFC1-2CD83EDCAF82}");
  EXPECT_EQ(fs::canonical(classes(clsid + "\\InprocServer32")), fs::canonical(kLibrary));
  EXPECT_EQ(classes(clsid + "\\InprocServer32", "ThreadingModel"), "Apartment");
  EXPECT_EQ(classes(clsid + "\\MiscStatus\\1"), "131473");

  const fs::path shot = dir_ / "out.png";
  tRun batch;
  {
    cCover cover;
    ASSERT_TRUE(cover.made());
    batch = run("--frames 10 --screenshot '" + shot.string() + "' '" + kQuadScene + "'");
  }
  ASSERT_EQ(batch.status, 0) << batch.err;
  EXPECT_EQ(batch.err, "");
  EXPECT_EQ(identify(shot, "%m %wx%h"), "PNG 800x600");
  // The scene's red quad (lit to 170) fills the middle; the corner shows
  // the black around it. The cover's black is not in the picture.
  EXPECT_EQ(identify(shot, "%[pixel:p{400,300}] %[pixel:p{5,5}]"), "srgb(170,0,0) srgb(0,0,0)");

  const tRun unregistered = run("--unregister");
  EXPECT_EQ(unregistered.status, 0) << unregistered.err;
  EXPECT_EQ(classes("Tarnwick.mobuControl\\CurVer"), "<none>");
  EXPECT_EQ(classes(clsid + "\\InprocServer32"), "<none>");
}

// The whole registration, as the control's class, its categories, its
// application and its type library write it; unregistration leaves the
// shared keys alone.
TEST_F(MobuviewWindow, RegistrationWritesEveryKeyAndTakesOutAllButTheSharedOnes) {
  ASSERT_EQ(run("--register").status, 0);
  const std::string library = fs::canonical(kLibrary).string();
  const std::string clsid = "CLSID\\{22867781-09AF-4C96-BFC1-2CD83EDCAF82}";
  const std::string libid = "{B724F15E-0C9E-46B9-9B4C-A00FACD3483D}";
  const std::string safe = "{7DD95801-9882-11CF-9FA9-00AA006C42C4}", init = "{7DD95802-9882-11CF-9FA9-00AA006C42C4}";
  const std::string name = "Tarnwick Scene Viewer Control";
  std::set<std::string> expected = {
      "Tarnwick.mobuControl.1", "Tarnwick.mobuControl.1|@=" + name,
      "Tarnwick.mobuControl.1\\CLSID", "Tarnwick.mobuControl.1\\CLSID|@={22867781-09AF-4C96-BFC1-2CD83EDCAF82}",
      "Tarnwick.mobuControl.1\\Insertable",
      "Tarnwick.mobuControl", "Tarnwick.mobuControl|@=" + name,
      "Tarnwick.mobuControl\\CLSID", "Tarnwick.mobuControl\\CLSID|@={22867781-09AF-4C96-BFC1-2CD83EDCAF82}",
      "Tarnwick.mobuControl\\CurVer", "Tarnwick.mobuControl\\CurVer|@=Tarnwick.mobuControl.1",
      "CLSID", clsid, clsid + "|@=" + name, clsid + "|AppID=" + libid,
      clsid + "\\ProgID", clsid + "\\ProgID|@=Tarnwick.mobuControl.1",
      clsid + "\\VersionIndependentProgID", clsid + "\\VersionIndependentProgID|@=Tarnwick.mobuControl",
      clsid + "\\Programmable",
      clsid + "\\InprocServer32", clsid + "\\InprocServer32|@=" + library,
      clsid + "\\InprocServer32|ThreadingModel=Apartment",
      clsid + "\\Control", clsid + "\\Insertable",
      clsid + "\\ToolboxBitmap32", clsid + "\\ToolboxBitmap32|@=" + library + ", 102",
      clsid + "\\MiscStatus", clsid + "\\MiscStatus|@=0", clsid + "\\MiscStatus\\1",
      clsid + "\\MiscStatus\\1|@=131473",
      clsid + "\\TypeLib", clsid + "\\TypeLib|@=" + libid, clsid + "\\Version", clsid + "\\Version|@=1.0",
      clsid + "\\Implemented Categories", clsid + "\\Implemented Categories\\" + safe,
      clsid + "\\Implemented Categories\\" + init,
      "Component Categories", "Component Categories\\" + safe, "Component Categories\\" + safe + "\\409",
      "Component Categories\\" + safe + "\\409|@=Controls that are safely scriptable",
      "Component Categories\\" + init, "Component Categories\\" + init + "\\409",
      "Component Categories\\" + init + "\\409|@=Controls safely initializable from persistent data",
      "AppID", "AppID\\" + libid, "AppID\\" + libid + "|@=TarnwickActiveX", "AppID\\mobuControl.DLL",
      "AppID\\mobuControl.DLL|AppID=" + libid,
      "TypeLib", "TypeLib\\" + libid, "TypeLib\\" + libid + "\\1.0",
      "TypeLib\\" + libid + "\\1.0|@=TarnwickActiveX 1.0 Type Library", "TypeLib\\" + libid + "\\1.0\\FLAGS",
      "TypeLib\\" + libid + "\\1.0\\FLAGS|@=0", "TypeLib\\" + libid + "\\1.0\\0",
      "TypeLib\\" + libid + "\\1.0\\0\\linux64", "TypeLib\\" + libid + "\\1.0\\0\\linux64|@=" + library,
      "Interface"};
  for (const auto& [iid, interface] : {std::pair<std::string, std::string>{"{D9F5F34E-A1D4-4459-9B0A-A32A9409DD6B}",
                                                                           "ITarnwickCtl"},
                                       {"{67F170E3-FFA2-47D8-86ED-74F70C9EB10C}", "_ITarnwickCtlEvents"}}) {
    const std::string key = "Interface\\" + iid;
    expected.insert({key, key + "|@=" + interface, key + "\\ProxyStubClsid32",
                     key + "\\ProxyStubClsid32|@={00020424-0000-0000-C000-000000000046}", key + "\\TypeLib",
                     key + "\\TypeLib|@=" + libid, key + "\\TypeLib|Version=1.0"});
  }
  // The library's path as the registry holds it, whichever link it came by.
  std::set<std::string> dumped;
  const std::string held = classes(clsid + "\\InprocServer32");
  ASSERT_EQ(fs::canonical(held), library);
  for (std::string line : classesDump()) {
    if (const size_t at = line.find(held); at != std::string::npos) line.replace(at, held.size(), library);
    dumped.insert(line);
  }
  EXPECT_EQ(dumped, expected);

  // Registering twice changes nothing.
  ASSERT_EQ(run("--register").status, 0);
  EXPECT_EQ(classesDump().size(), expected.size());

  ASSERT_EQ(run("--unregister").status, 0);
  EXPECT_EQ(classesDump(), (std::set<std::string>{"CLSID", "Component Categories", "Component Categories\\" + safe,
                                                  "Component Categories\\" + init, "AppID", "TypeLib",
                                                  "Interface"}));
}

// The host ends clean however much the application holds at its end: a
// loaded scene whose "captureMovieCamera" is set and which records since
// its world timeline ran "snapcapture". The recording shows its status,
// a white label in the top left corner, on the screenshot.
TEST_F(MobuviewWindow, EndsCleanWhileHoldingAMovieCameraAndARecording) {
  const fs::path scene = dir_ / "capture.vexa";
  const tRun written = shell("'" + kSceneWriter + "' scene '" + scene.string() + "'");
  ASSERT_EQ(written.status, 0) << written.err;
  const fs::path shot = dir_ / "capture.png";
  const tRun ran = run("--frames 40 --screenshot '" + shot.string() + "' '" + scene.string() + "'");
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.err, "");
  EXPECT_EQ(identify(shot, "%[pixel:p{5,5}]"), "srgb(255,255,255)");
}

// The quad scene that records itself from 300 ms of its timeline and makes
// the movie at 3000 ms ("snaprestore": 800 x 600 at 30 frames a second,
// into the saves folder of the user's data, as a scene's action saves),
// played on a server with Composite and on one without, which has no
// 32-bit visual: there no pixel buffer format has a visual as deep as its
// colour and alpha. Each movie shows the quad as the window does, and the
// X server reported no error.
TEST_F(MobuviewWindow, PlaysASceneThatCapturesAMovieWithAndWithoutComposite) {
  if (!cMovieTools::available()) GTEST_SKIP() << "ffmpeg tools missing";
  if (cXvfb::binary().empty()) GTEST_SKIP() << "Xvfb is not installed";
  const struct {
    const char* name;
    const char* arguments;
  } servers[] = {{"composite", ""}, {"nocomposite", "-extension Composite"}};
  // The quad, lit to 170 red, reaches the top edge from the middle; black
  // beside it and below.
  const struct {
    int x, y;
    int red;
  } samples[] = {{400, 300, 170}, {400, 20, 170}, {400, 580, 0}, {20, 300, 0}, {780, 300, 0}};
  cMovieTools tools;
  for (const auto& server : servers) {
    SCOPED_TRACE(server.name);
    cXvfb xvfb;
    std::string error;
    ASSERT_TRUE(xvfb.start(error, "1024x768x24", server.arguments)) << error;
    const fs::path home = dir_ / server.name;
    fs::create_directories(home);
    // At least 400 x 1/120 s pass in 400 frames, past the movie's making.
    // The engine's debugger output goes to standard error, X errors with it.
    const tRun ran = run("--frames 400 '" + kQuadCaptureScene + "'", kProgram,
                         "DISPLAY=" + xvfb.display() + " HOME='" + home.string() + "' XDG_DATA_HOME='" +
                             (home / "data").string() + "' TARNWICK_DEBUG_OUTPUT=1");
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err.find("X11 error"), std::string::npos) << ran.err;
    EXPECT_EQ(ran.err.find("X Error"), std::string::npos) << ran.err;

    const std::string movie = (home / "data" / "Tarnwick" / "Saves" / "test.wmv").string();
    ASSERT_TRUE(fs::exists(movie)) << ran.err;
    EXPECT_EQ(cMovieTools::stream(movie, "codec_name,width,height,r_frame_rate"), "wmv2,800,600,30/1");
    const int frames = std::atoi(cMovieTools::stream(movie, "nb_read_frames").c_str());
    ASSERT_GE(frames, 1);
    for (const int index : {0, frames - 1}) {
      const std::vector<uint8_t> rgb = tools.frame(movie, index, 800, 600);
      for (const auto& s : samples) {
        const uint8_t* p = &rgb[(size_t(s.y) * 800 + size_t(s.x)) * 3];
        EXPECT_TRUE(std::abs(p[0] - s.red) <= 8 && p[1] <= 8 && p[2] <= 8)
            << "frame " << index << " at (" << s.x << ", " << s.y << "): " << int(p[0]) << "," << int(p[1]) << ","
            << int(p[2]);
      }
    }
  }
}

TEST_F(MobuviewWindow, ExitStatusTellsWhatFailed) {
  // Nothing failed: the default scene, and nothing said (under the
  // sanitizers: nothing left behind either).
  const tRun plain = run("--frames 2");
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.err, "");

  const struct {
    const char* arguments;
    int status;
  } usage[] = {{"--bogus", 2},         {"--frames", 2},         {"--frames 0", 2},
               {"--frames x1", 2},     {"--screenshot a.png", 2}, {"a.vexa b.vexa", 2},
               {"--register --frames 1", 2}};
  for (const auto& c : usage) {
    const tRun refused = run(c.arguments);
    EXPECT_EQ(refused.status, c.status) << c.arguments;
    EXPECT_NE(refused.err.find("mobuview --help"), std::string::npos) << c.arguments << ": " << refused.err;
  }

  // A scene that cannot be loaded is named with the reason, and nothing is
  // shown in its place. A pipe with no writer is refused, not waited on.
  const fs::path folder = dir_ / "folder.vexa";
  fs::create_directory(folder);
  { std::ofstream(dir_ / "empty.vexa") << ""; }
  { std::ofstream(dir_ / "tag.vexa") << "QONC"; }
  { std::ofstream(dir_ / "noise.vexa") << "\x8f\x13 random bytes \x02\x7f"; }
  { std::ofstream(dir_ / "version.vexa") << std::string("QONC\x07\0\0\0", 8); }
  { std::ofstream(dir_ / "cut.vexa") << fileText(kQuadScene).substr(0, 40); }
  ASSERT_EQ(::mkfifo((dir_ / "pipe.vexa").c_str(), 0600), 0);
  const struct {
    std::string scene;
    const char* reason;
  } unloadable[] = {
      {(dir_ / "missing.vexa").string(), "not found"},
      {folder.string(), "not a regular file"},
      {(dir_ / "empty.vexa").string(), "the file is empty"},
      {(dir_ / "tag.vexa").string(), "the file ends inside its header"},
      {(dir_ / "noise.vexa").string(), "not a scene file (unknown tag)"},
      {(dir_ / "version.vexa").string(), "scene file version 7, not 8"},
      {(dir_ / "cut.vexa").string(), "damaged or cut short"},
      {(dir_ / "pipe.vexa").string(), "not a regular file"},
  };
  for (const auto& c : unloadable) {
    const fs::path shot = dir_ / "unloaded.png";
    const tRun refused =
        run("--frames 3 --screenshot '" + shot.string() + "' '" + c.scene + "'", kProgram, "timeout 60 env");
    EXPECT_EQ(refused.status, 4) << c.scene << ": " << refused.err;
    EXPECT_EQ(refused.err, "mobuview: cannot load the scene " + c.scene + ": " + c.reason + "\n");
    EXPECT_FALSE(fs::exists(shot)) << c.scene;
  }

  // A screenshot that cannot be written.
  const tRun unwritable = run("--frames 1 --screenshot '" + (dir_ / "missing" / "out.png").string() + "'");
  EXPECT_EQ(unwritable.status, 3) << unwritable.err;

  // Away from its library, with nothing registered, there is no control.
  const fs::path bin = dir_ / "bin";
  fs::create_directories(bin);
  fs::copy_file(kProgram, bin / "mobuview");
  const tRun alone = run("--frames 1", (bin / "mobuview").string());
  EXPECT_EQ(alone.status, 1);
  EXPECT_NE(alone.err.find("Tarnwick.mobuControl"), std::string::npos) << alone.err;
}

}  // namespace
}  // namespace Tarnwick::Test
