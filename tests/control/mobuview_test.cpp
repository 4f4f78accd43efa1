// mobuview as a user runs it, on the X display the suite runs (scripts/test
// starts an Xvfb), with a registry of its own: registration, a batch run
// that writes a screenshot read back by ImageMagick while another window
// covers mobuview's, and the exit status of each way a run fails.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/system/registry.h"

// Last: Xlib defines names (None, Bool, Status) as macros.
#include <X11/Xlib.h>

namespace Tarnwick::Test {
namespace {

namespace fs = std::filesystem;
using Platform::eRegistryHive;

const std::string kProgram = TW_MOBUVIEW;
const std::string kLibrary = TW_CONTROL_LIBRARY;
const std::string kQuadScene = TW_QUAD_SCENE;

struct tRun {
  int status = -1;
  std::string out, err;
};

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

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

class MobuviewWindow : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::getenv("DISPLAY")) << "these tests need an X display (scripts/test starts Xvfb)";
    std::string pattern = (fs::temp_directory_path() / "tw_mobuview_XXXXXX").string();
    ASSERT_TRUE(mkdtemp(pattern.data()));
    dir_ = pattern;
    Platform::registryRootSet(eRegistryHive::user, (dir_ / "config" / "Tarnwick").string().c_str());
  }
  void TearDown() override {
    Platform::registryRootSet(eRegistryHive::user, nullptr);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Runs mobuview (or `program`) with the arguments, its registry in the
  // test's folder.
  tRun run(const std::string& arguments, const std::string& program = kProgram) {
    // What the unloaded control library and its own libraries (Mesa among
    // them) allocated can be neither told apart nor suppressed once they
    // are unmapped, so a sanitizer build checks these runs for memory
    // errors only, not for leaks.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string command = "ASAN_OPTIONS='" + std::string(sanitizer ? sanitizer : "") +
                                ":detect_leaks=0' XDG_CONFIG_HOME='" + (dir_ / "config").string() +
                                "' LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=2 '" + program + "' " + arguments +
                                " >'" + (dir_ / "out").string() + "' 2>'" + (dir_ / "err").string() + "'";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(dir_ / "out"), slurp(dir_ / "err")};
  }
  std::string classes(const std::string& key, const char* name = nullptr) {
    std::string value;
    if (!Platform::registryValueGet(eRegistryHive::user, ("Software\\Classes\\" + key).c_str(), name, value))
      return "<none>";
    return value;
  }
  // ImageMagick's answer about a picture.
  std::string identify(const fs::path& picture, const std::string& format) {
    const fs::path answer = dir_ / "identify";
    const std::string command =
        "identify -format '" + format + "' '" + picture.string() + "' >'" + answer.string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0 ? slurp(answer) : "<unreadable>";
  }

  fs::path dir_;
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

TEST_F(MobuviewWindow, ExitStatusTellsWhatFailed) {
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
