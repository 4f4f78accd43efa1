// mobuview: the host program that embeds the viewer control in an X11
// window.
//
//   mobuview [--frames N] [--screenshot FILE.png] [SCENE]
//   mobuview --register | --unregister
//   mobuview --version
//
// The control is made by its ProgID, "Tarnwick.mobuControl"; when that is
// not registered, from libmobuControl.so beside the program or in ../lib
// beside its folder (or the installation's library folder), never from a
// copy the library search path happens to find.
#include <dlfcn.h>
#include <limits.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/container/container.h"
#include "viewer/control_interfaces.h"

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>

namespace {

using namespace Tarnwick;
using namespace Tarnwick::Platform;

const char* const kUsage =
    "Usage: mobuview [--frames N] [--screenshot FILE.png] [SCENE]\n"
    "       mobuview --register | --unregister | --version | --help\n"
    "Shows the viewer control in an 800 x 600 window with SCENE (a .vexa file;\n"
    "without one, the default scene) until the window is closed.\n"
    "  --frames N           draw N frames, however long they take, then end\n"
    "  --screenshot FILE    after the last frame, save the window as PNG\n"
    "  --register           register the control (libmobuControl.so) and end\n"
    "  --unregister         take its registration out and end\n"
    "  --version            print the control's build information\n"
    "\n"
    "Driving the view (walking at first):\n"
    "  Up, Down             forward, back\n"
    "  Left, Right          turn left, right\n"
    "  Delete, End          step aside to the left, to the right\n"
    "  Page Up, Page Down   rise, sink\n"
    "  Shift, Control       held with the keys above: fast, slow\n"
    "  right button, held   look around by moving the mouse\n"
    "  left button          pick what is under the pointer\n"
    "  H                    statistics overlay on and off\n"
    "  keypad 5             step mode on and off; in it keypad 8, 2, 4, 6 and\n"
    "                       7, 9, 1, 3 take one step that way, and keypad * and\n"
    "                       / turn the way of the steps that follow by 45\n"
    "                       degrees to the right and to the left (the view\n"
    "                       does not turn). The keypad's digits act only with\n"
    "                       Num Lock on; without it they are the arrows and\n"
    "                       paging keys\n"
    "A right click in the top 32 pixel rows of the view opens a menu at the\n"
    "pointer: Walk, Fly, Orbit (then Up and Down change the distance to the\n"
    "point looked at; Left, Right and the right button turn around it), Orbit\n"
    "Marker, the scene's cameras and start points, and Rewind, Play, Stop, Jog\n"
    "Forward and Jog Backward for its animation. A right click lower down is\n"
    "looking around.\n"
    "\n"
    "The control library is the registered one, else libmobuControl.so from the\n"
    "program's folder or from ../lib beside it. Exit status: 0 success, 1 the\n"
    "window or the control could not be made, 2 a usage error, 3 the screenshot\n"
    "could not be written, 4 the scene could not be loaded (the reason follows\n"
    "\"mobuview: cannot load the scene SCENE:\" on standard error), 5 the window\n"
    "was closed before the N frames of --frames were drawn, 6 no frame was\n"
    "drawn for a minute; after 5 and 6 no screenshot is written. Set\n"
    "TARNWICK_DEBUG_OUTPUT=1 to see the engine's debugger output on standard\n"
    "error.\n";

constexpr int kWidth = 800;
constexpr int kHeight = 600;
// How long the end waits for the control's library to agree to go.
constexpr int kUnloadWaitMs = 5000;
// How long a --frames run waits for a frame before it gives up.
constexpr int kFrameStallMs = 60000;

int usage(const std::string& what) {
  std::fprintf(stderr, "mobuview: %s (see mobuview --help)\n", what.c_str());
  return 2;
}

std::string exeFolder() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "./";
  path[n] = 0;
  const std::string s(path);
  return s.substr(0, s.rfind('/') + 1);
}

// Where the control library may be, in order: beside the program, in
// ../lib beside its folder, and in the library folder of an installation
// when that has another name (lib/x86_64-linux-gnu).
std::vector<std::string> controlPlaces() {
  const std::string folder = exeFolder();
  std::vector<std::string> places{folder + "libmobuControl.so", folder + "../lib/libmobuControl.so"};
  if (const std::string installed = folder + TW_INSTALL_LIBDIR "/libmobuControl.so"; installed != places[1])
    places.push_back(installed);
  return places;
}

// The first of those places that holds a file; empty when none does.
std::string controlLibrary() {
  for (const std::string& path : controlPlaces())
    if (access(path.c_str(), F_OK) == 0) return path;
  return {};
}

// Opens the control library beside the program or in the install folder
// (each failed place is told with its own reason: a library that is there
// but lacks a dependency must not read as a missing one) and calls one of
// its entries taking nothing.
int libraryCall(const char* entry, std::string& answer) {
  std::string reasons;
  void* library = nullptr;
  for (const std::string& path : controlPlaces()) {
    if ((library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))) break;
    const char* why = dlerror();
    reasons += std::string("  ") + (why ? why : path + ": cannot be loaded") + "\n";
  }
  if (!library) {
    std::fprintf(stderr, "mobuview: cannot load libmobuControl.so:\n%s", reasons.c_str());
    return 1;
  }
  int status = 0;
  if (std::strcmp(entry, "Tarnwick_ControlBuildInfo") == 0) {
    using tBuildInfo = const char* (*)();
    if (auto info = reinterpret_cast<tBuildInfo>(dlsym(library, entry)))
      answer = info();
    else
      status = 1;
  } else {
    using tEntry = HRESULT (*)();
    auto call = reinterpret_cast<tEntry>(dlsym(library, entry));
    const HRESULT hr = call ? call() : CO_E_ERRORINDLL;
    if (failed(hr)) {
      std::fprintf(stderr, "mobuview: %s failed (0x%08X)\n", entry, unsigned(hr));
      status = 1;
    }
  }
  if (!answer.empty()) std::printf("%s\n", answer.c_str());
  // The library stays loaded until the process ends: the process-wide
  // object table it publishes outlives any one call.
  return status;
}

// B8G8R8A8 rows, top first, as an RGB PNG.
bool pngWrite(const char* fileName, const std::vector<uint8_t>& pixels, int width, int height) {
  FILE* file = std::fopen(fileName, "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  std::vector<uint8_t> row(size_t(width) * 3);
  if (png && info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
      const uint8_t* in = pixels.data() + size_t(y) * size_t(width) * 4;
      for (int x = 0; x < width; ++x) {
        row[size_t(x) * 3 + 0] = in[x * 4 + 2];
        row[size_t(x) * 3 + 1] = in[x * 4 + 1];
        row[size_t(x) * 3 + 2] = in[x * 4 + 0];
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, info);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0 && ok;
}

// What the control reported about its "URL" while it loaded, empty when
// nothing.
std::string urlError(const Host::cContainer& container) {
  for (const auto& error : container.loadErrors())
    if (error.property == "URL") return error.description.empty() ? "the control gives no reason" : error.description;
  return {};
}

bool frameClosed = false;

intptr_t frameProc(cWindow& window, const cWindowMessage& message) {
  if (message.kind == eWindowMessageKind::Destroy) frameClosed = true;
  return cWindow::procedureDefault(window, message);
}

}  // namespace

int main(int argc, char** argv) {
  long frames = -1;
  const char* screenshot = nullptr;
  const char* scene = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--register" || arg == "--unregister" || arg == "--version") {
      if (argc != 2) return usage("unexpected argument '" + std::string(argv[i == 1 ? 2 : 1]) + "' with '" + arg + "'");
      std::string answer;
      const int status =
          libraryCall(arg == "--register"     ? "DllRegisterServer"
                      : arg == "--unregister" ? "DllUnregisterServer"
                                              : "Tarnwick_ControlBuildInfo",
                      answer);
      return status;
    }
    if (arg == "--frames" || arg == "--screenshot") {
      if (i + 1 >= argc) return usage("'" + arg + "' needs a value");
      const char* value = argv[++i];
      if (arg == "--screenshot") {
        screenshot = value;
        continue;
      }
      char* end = nullptr;
      errno = 0;
      frames = std::strtol(value, &end, 10);
      if (errno || !*value || *end || frames < 1 || frames > INT_MAX)
        return usage(std::string("'") + value + "' is not a number of frames");
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-') return usage("unknown option '" + arg + "'");
    if (scene) return usage("unexpected argument '" + arg + "'");
    scene = argv[i];
  }
  if (screenshot && frames < 0) return usage("'--screenshot' needs '--frames'");

  Display* display = windowDisplayConnect(nullptr);
  if (!display) {
    std::fprintf(stderr, "mobuview: cannot open the X display\n");
    return 1;
  }
  windowDisplaySet(display);
  windowClassRegister("Mobuview", &frameProc);
  tWindowCreate create;
  create.className = "Mobuview";
  create.text = "mobuview";
  create.style = kStyleOverlappedWindow | kStyleVisible;
  create.width = kWidth;
  create.height = kHeight;
  cWindow* frame = windowCreate(create);
  if (!frame) {
    std::fprintf(stderr, "mobuview: cannot make the window\n");
    XCloseDisplay(display);
    return 1;
  }
  // A screenshot is of the window alone, not of what may cover it.
  if (screenshot && !frame->contentsKeep())
    std::fprintf(stderr, "mobuview: the window's contents cannot be kept off screen\n");

  int status = 0;
  {
    Host::cContainer container(frame);
    const std::string library = controlLibrary();
    HRESULT hr = container.create(Viewer::kTarnwickCtlProgId, Viewer::kTarnwickCtlClsid,
                                  library.empty() ? nullptr : library.c_str());
    if (failed(hr)) {
      std::fprintf(stderr, "mobuview: cannot make the control %s (0x%08X)\n", Viewer::kTarnwickCtlProgId,
                   unsigned(hr));
      status = 1;
    } else if (failed(hr = container.load(scene))) {
      std::fprintf(stderr, "mobuview: the control could not be embedded (0x%08X)\n", unsigned(hr));
      status = 1;
    } else if (const std::string why = urlError(container); !why.empty()) {
      // The control shows its default scene in place of one it could not
      // load; a user who named a scene is told instead.
      std::fprintf(stderr, "mobuview: cannot load the scene %s: %s\n", scene, why.c_str());
      status = 4;
    } else if (failed(hr = container.activate()) || failed(hr = container.resize(kWidth, kHeight))) {
      std::fprintf(stderr, "mobuview: the control could not be embedded (0x%08X)\n", unsigned(hr));
      status = 1;
    } else if (frames > 0) {
      using eFramesEnd = Host::cContainer::eFramesEnd;
      const eFramesEnd end = container.framesRun(int(frames), kFrameStallMs);
      if (end == eFramesEnd::Closed) {
        std::fprintf(stderr, "mobuview: the window was closed after %d of %ld frames\n", container.frames(), frames);
        status = 5;
      } else if (end == eFramesEnd::Stalled) {
        std::fprintf(stderr, "mobuview: no frame was drawn for %d seconds, after %d of %ld frames\n",
                     kFrameStallMs / 1000, container.frames(), frames);
        status = 6;
      } else if (screenshot) {
        std::vector<uint8_t> pixels;
        int32_t width = 0, height = 0;
        XSync(display, False);
        if (!frame->pixelsRead(pixels, width, height) || !pngWrite(screenshot, pixels, width, height)) {
          std::fprintf(stderr, "mobuview: cannot write the screenshot %s\n", screenshot);
          status = 3;
        }
      }
      if (!frameClosed) container.show(false);
    } else {
      while (!frameClosed) windowsPump(100);
    }
    if (!container.release(kUnloadWaitMs)) std::fprintf(stderr, "mobuview: the control library stayed loaded\n");
  }
  if (!frameClosed) frame->destroy();
  windowsPump(0);
  windowDisplaySet(nullptr);
  XCloseDisplay(display);
  return status;
}
