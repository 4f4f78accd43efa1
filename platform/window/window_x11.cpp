#include "platform/window/window_x11.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/system/debug_output.h"

namespace Tarnwick::Platform {

namespace {

constexpr long kXdndVersion = 5;
// Largest drop list read in one go (in 32-bit units, as Xlib counts): 16 MiB.
constexpr long kDropDataMax = 4L * 1024 * 1024;

// Xlib's default error handler ends the process; a request that fails here
// (a drag source that vanished mid-drop, say) must not.
int errorHandler(Display* display, XErrorEvent* error) {
  char text[256];
  char description[160];
  XGetErrorText(display, error->error_code, description, sizeof description);
  std::snprintf(text, sizeof text, "X11 error: %s (request %d)\n", description, error->request_code);
  debugOutput(text);
  return 0;
}

void errorHandlerInstall() {
  static std::once_flag once;
  std::call_once(once, [] { XSetErrorHandler(&errorHandler); });
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool startsWithNoCase(const std::string& text, size_t at, const char* prefix) {
  for (size_t i = 0; prefix[i]; ++i) {
    if (at + i >= text.size()) return false;
    char c = text[at + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// One URI of the list as a local path; false when it names none.
bool uriPath(const std::string& uri, std::string& path) {
  if (!startsWithNoCase(uri, 0, "file:")) return false;
  size_t at = 5;
  if (uri.compare(at, 2, "//") == 0) {
    at += 2;
    const size_t slash = uri.find('/', at);
    if (slash == std::string::npos) return false;
    const std::string host = uri.substr(at, slash - at);
    if (!host.empty() && host != "localhost") return false;
    at = slash;
  }
  if (at >= uri.size() || uri[at] != '/') return false;
  path.clear();
  for (size_t i = at; i < uri.size(); ++i) {
    char c = uri[i];
    if (c == '%') {
      if (i + 2 >= uri.size()) return false;
      const int high = hexDigit(uri[i + 1]), low = hexDigit(uri[i + 2]);
      if (high < 0 || low < 0) return false;
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    if (c == 0) return false;
    path += c;
  }
  return true;
}

}  // namespace

std::vector<std::string> uriListPaths(const std::string& uriList) {
  std::vector<std::string> paths;
  size_t at = 0;
  while (at < uriList.size()) {
    size_t end = uriList.find('\n', at);
    if (end == std::string::npos) end = uriList.size();
    std::string line = uriList.substr(at, end - at);
    at = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\0')) line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::string path;
    if (uriPath(line, path)) paths.push_back(std::move(path));
  }
  return paths;
}

struct cWindowX11::tAtoms {
  Atom wmProtocols, wmDeleteWindow;
  Atom xdndAware, xdndEnter, xdndPosition, xdndStatus, xdndLeave, xdndDrop, xdndFinished;
  Atom xdndSelection, xdndTypeList, xdndActionCopy, uriList, dropProperty, incr;
  unsigned numLockMask = 0;
};

struct cWindowX11::tDrag {
  Window source = 0;
  bool uriOffered = false;
  bool converting = false;
  int32_t x = 0, y = 0;
};

std::unique_ptr<cWindowX11> cWindowX11::create(Display* display, const char* displayName, uintptr_t parent, int x,
                                               int y, int width, int height, const char* title) {
  errorHandlerInstall();
  const bool owns = display == nullptr;
  if (owns) display = XOpenDisplay(displayName);
  if (!display) return nullptr;
  const Window parentWindow = parent ? static_cast<Window>(parent) : DefaultRootWindow(display);
  const int screen = DefaultScreen(display);
  const Window window =
      XCreateSimpleWindow(display, parentWindow, x, y, width > 0 ? width : 1, height > 0 ? height : 1, 0,
                          BlackPixel(display, screen), BlackPixel(display, screen));
  if (!window) {
    if (owns) XCloseDisplay(display);
    return nullptr;
  }
  XSelectInput(display, window,
               KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                   FocusChangeMask | StructureNotifyMask | ExposureMask);
  if (title) XStoreName(display, window, title);
  std::unique_ptr<cWindowX11> self(new cWindowX11(display, owns, window));
  XSetWMProtocols(display, window, &self->atoms_->wmDeleteWindow, 1);
  XFlush(display);
  return self;
}

cWindowX11::cWindowX11(Display* display, bool ownsDisplay, unsigned long window)
    : display_(display), ownsDisplay_(ownsDisplay), window_(window), atoms_(new tAtoms), drag_(new tDrag) {
  drawable_.kind = eDrawableKind::X11;
  drawable_.display = display_;
  drawable_.window = window_;
  static const char* const names[] = {"WM_PROTOCOLS",  "WM_DELETE_WINDOW", "XdndAware",      "XdndEnter",
                                      "XdndPosition",  "XdndStatus",       "XdndLeave",      "XdndDrop",
                                      "XdndFinished",  "XdndSelection",    "XdndTypeList",   "XdndActionCopy",
                                      "text/uri-list", "TARNWICK_DROP",    "INCR"};
  Atom atoms[std::size(names)];
  XInternAtoms(display_, const_cast<char**>(names), static_cast<int>(std::size(names)), False, atoms);
  tAtoms& a = *atoms_;
  a.wmProtocols = atoms[0];
  a.wmDeleteWindow = atoms[1];
  a.xdndAware = atoms[2];
  a.xdndEnter = atoms[3];
  a.xdndPosition = atoms[4];
  a.xdndStatus = atoms[5];
  a.xdndLeave = atoms[6];
  a.xdndDrop = atoms[7];
  a.xdndFinished = atoms[8];
  a.xdndSelection = atoms[9];
  a.xdndTypeList = atoms[10];
  a.xdndActionCopy = atoms[11];
  a.uriList = atoms[12];
  a.dropProperty = atoms[13];
  a.incr = atoms[14];

  // The modifier that Num Lock sets decides what the keypad types.
  if (XModifierKeymap* map = XGetModifierMapping(display_)) {
    const KeyCode numLock = XKeysymToKeycode(display_, XK_Num_Lock);
    for (int mod = 0; mod < 8 && numLock; ++mod)
      for (int k = 0; k < map->max_keypermod; ++k)
        if (map->modifiermap[mod * map->max_keypermod + k] == numLock) a.numLockMask = 1u << mod;
    XFreeModifiermap(map);
  }
  // Without this, X reports a held key as release/press pairs.
  Bool supported = False;
  detectableRepeat_ = XkbSetDetectableAutoRepeat(display_, True, &supported) && supported;
}

cWindowX11::~cWindowX11() {
  XDestroyWindow(display_, window_);
  if (ownsDisplay_) {
    XCloseDisplay(display_);
  } else {
    XFlush(display_);
  }
}

void cWindowX11::visibleSet(bool visible) {
  if (visible)
    XMapWindow(display_, window_);
  else
    XUnmapWindow(display_, window_);
  XFlush(display_);
}

void cWindowX11::dropAcceptSet(bool accept) {
  cWindow::dropAcceptSet(accept);
  if (accept) {
    const long version = kXdndVersion;
    XChangeProperty(display_, window_, atoms_->xdndAware, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
  } else {
    XDeleteProperty(display_, window_, atoms_->xdndAware);
  }
  // A round trip, not a flush: drag sources are other clients, and once this
  // returns none of them may still find the window's old answer.
  XSync(display_, False);
}

uintptr_t cWindowX11::rootHandle() const {
  Window current = window_;
  for (;;) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, current, &root, &parent, &children, &count)) return current;
    if (children) XFree(children);
    if (!parent || parent == root) return current;
    current = parent;
  }
}

void cWindowX11::clientFromScreen(int32_t& x, int32_t& y) const {
  // Windows are made on the default screen.
  int cx = 0, cy = 0;
  Window child = 0;
  if (XTranslateCoordinates(display_, DefaultRootWindow(display_), window_, x, y, &cx, &cy, &child)) {
    x = cx;
    y = cy;
  }
}

namespace {

Bool forWindow(Display*, XEvent* event, XPointer window) {
  return event->xany.window == reinterpret_cast<Window>(window) ? True : False;
}

}  // namespace

int cWindowX11::pump(int timeoutMs) {
  using namespace std::chrono;
  const auto deadline = steady_clock::now() + milliseconds(timeoutMs > 0 ? timeoutMs : 0);
  int handled = 0;
  for (;;) {
    XEvent event;
    // Only this window's events: a host sharing the connection keeps its own.
    while (XCheckIfEvent(display_, &event, &forWindow, reinterpret_cast<XPointer>(window_))) {
      handle(&event);
      ++handled;
    }
    if (handled || timeoutMs <= 0) break;
    const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
    if (left <= 0) break;
    XFlush(display_);
    pollfd fd{ConnectionNumber(display_), POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left < 50 ? left : 50)) > 0) XEventsQueued(display_, QueuedAfterReading);
  }
  XFlush(display_);
  return handled;
}

void cWindowX11::handle(void* raw) {
  XEvent& event = *static_cast<XEvent*>(raw);
  cWindowMessage message;
  switch (event.type) {
    case KeyPress:
      keyHandle(raw, true);
      return;
    case KeyRelease:
      keyHandle(raw, false);
      return;
    case FocusIn:
    case FocusOut:
      if (event.xfocus.detail == NotifyPointer) return;
      if (event.type == FocusOut) keysDown_.reset();
      message.kind = event.type == FocusIn ? eWindowMessageKind::SetFocus : eWindowMessageKind::KillFocus;
      dispatch(message);
      return;
    case MotionNotify:
      message.kind = eWindowMessageKind::MouseMove;
      message.x = event.xmotion.x;
      message.y = event.xmotion.y;
      dispatch(message);
      return;
    case ButtonPress:
    case ButtonRelease: {
      const bool press = event.type == ButtonPress;
      message.x = event.xbutton.x;
      message.y = event.xbutton.y;
      switch (event.xbutton.button) {
        case Button1:
          message.kind = press ? eWindowMessageKind::LButtonDown : eWindowMessageKind::LButtonUp;
          break;
        case Button2:
          message.kind = press ? eWindowMessageKind::MButtonDown : eWindowMessageKind::MButtonUp;
          break;
        case Button3:
          message.kind = press ? eWindowMessageKind::RButtonDown : eWindowMessageKind::RButtonUp;
          break;
        case Button4:
        case Button5:
          // A wheel step is one press (and its release, which means nothing).
          if (!press) return;
          message.kind = eWindowMessageKind::MouseWheel;
          message.wheel = event.xbutton.button == Button4 ? 120 : -120;
          break;
        default:
          return;
      }
      dispatch(message);
      return;
    }
    case ClientMessage:
      clientMessage(raw);
      return;
    case SelectionNotify:
      selectionNotify(raw);
      return;
    default:
      return;
  }
}

void cWindowX11::keyHandle(void* raw, bool press) {
  XKeyEvent& key = static_cast<XEvent*>(raw)->xkey;
  KeySym keysym = XkbKeycodeToKeysym(display_, static_cast<KeyCode>(key.keycode), 0, 0);
  if ((key.state & atoms_->numLockMask) && IsKeypadKey(keysym)) {
    const KeySym shifted = XkbKeycodeToKeysym(display_, static_cast<KeyCode>(key.keycode), 0, 1);
    if (shifted != NoSymbol) keysym = shifted;
  }
  const uint32_t vk = x11VirtualKey(keysym);
  const unsigned code = key.keycode & 0xFF;

  if (!press && !detectableRepeat_ && XEventsQueued(display_, QueuedAfterReading)) {
    // Without detectable auto-repeat a held key sends release/press pairs
    // with one time stamp: the release is no release.
    XEvent next;
    XPeekEvent(display_, &next);
    if (next.type == KeyPress && next.xkey.window == key.window && next.xkey.keycode == key.keycode &&
        next.xkey.time == key.time)
      return;
  }
  const bool wasDown = keysDown_[code];
  keysDown_[code] = press;
  if (!vk) return;

  const bool alt = (key.state & Mod1Mask) != 0 || vk == 18 || vk == 121;
  cWindowMessage message;
  if (press)
    message.kind = alt ? eWindowMessageKind::SysKeyDown : eWindowMessageKind::KeyDown;
  else
    message.kind = alt ? eWindowMessageKind::SysKeyUp : eWindowMessageKind::KeyUp;
  message.virtualKey = vk;
  message.repeat = press && wasDown;
  message.x = key.x;
  message.y = key.y;
  dispatch(message);
}

void cWindowX11::clientMessage(void* raw) {
  XClientMessageEvent& client = static_cast<XEvent*>(raw)->xclient;
  const tAtoms& a = *atoms_;
  tDrag& drag = *drag_;
  if (client.format != 32) return;
  const long* l = client.data.l;

  if (client.message_type == a.wmProtocols && static_cast<Atom>(l[0]) == a.wmDeleteWindow) {
    cWindowMessage message;
    message.kind = eWindowMessageKind::Close;
    dispatch(message);
    return;
  }
  if (client.message_type == a.xdndEnter) {
    drag = tDrag{};
    drag.source = static_cast<Window>(l[0]);
    if (l[1] & 1) {
      // More than three types: the full list is on the source window.
      Atom type = 0;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display_, drag.source, a.xdndTypeList, 0, 1024, False, XA_ATOM, &type, &format,
                             &count, &after, &data) == Success &&
          data) {
        if (type == XA_ATOM && format == 32) {
          const Atom* types = reinterpret_cast<const Atom*>(data);
          for (unsigned long i = 0; i < count; ++i)
            if (types[i] == a.uriList) drag.uriOffered = true;
        }
        XFree(data);
      }
    } else {
      for (int i = 2; i <= 4; ++i)
        if (static_cast<Atom>(l[i]) == a.uriList) drag.uriOffered = true;
    }
    return;
  }
  if (!drag.source || static_cast<Window>(l[0]) != drag.source) return;

  if (client.message_type == a.xdndPosition) {
    const int rootX = static_cast<int>((l[2] >> 16) & 0xFFFF), rootY = static_cast<int>(l[2] & 0xFFFF);
    Window child = 0;
    int x = 0, y = 0;
    XTranslateCoordinates(display_, DefaultRootWindow(display_), window_, rootX, rootY, &x, &y, &child);
    drag.x = x;
    drag.y = y;
    const bool accept = drag.uriOffered && dropAccept();
    XEvent reply{};
    reply.xclient.type = ClientMessage;
    reply.xclient.display = display_;
    reply.xclient.window = drag.source;
    reply.xclient.message_type = a.xdndStatus;
    reply.xclient.format = 32;
    reply.xclient.data.l[0] = static_cast<long>(window_);
    reply.xclient.data.l[1] = accept ? 1 : 0;
    reply.xclient.data.l[4] = accept ? static_cast<long>(a.xdndActionCopy) : 0;
    XSendEvent(display_, drag.source, False, NoEventMask, &reply);
    XFlush(display_);
    return;
  }
  if (client.message_type == a.xdndLeave) {
    drag = tDrag{};
    return;
  }
  if (client.message_type == a.xdndDrop) {
    if (!drag.uriOffered || !dropAccept()) {
      dragFinish(false);
      return;
    }
    drag.converting = true;
    XConvertSelection(display_, a.xdndSelection, a.uriList, a.dropProperty, window_,
                      static_cast<Time>(l[2]));
    XFlush(display_);
  }
}

void cWindowX11::selectionNotify(void* raw) {
  XSelectionEvent& selection = static_cast<XEvent*>(raw)->xselection;
  const tAtoms& a = *atoms_;
  if (selection.selection != a.xdndSelection || !drag_->converting) return;
  std::vector<std::string> files;
  bool ok = false;
  if (selection.property != 0) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window_, selection.property, 0, kDropDataMax, True, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success) {
      // Incremental transfers (INCR) and oversized lists are refused.
      if (data && type != a.incr && format == 8 && after == 0) {
        files = uriListPaths(std::string(reinterpret_cast<const char*>(data), count));
        ok = true;
      }
      if (data) XFree(data);
    }
  }
  const int32_t x = drag_->x, y = drag_->y;
  dragFinish(ok);
  if (files.empty()) return;
  cWindowMessage message;
  message.kind = eWindowMessageKind::DropFiles;
  message.x = x;
  message.y = y;
  message.files = std::move(files);
  dispatch(message);
}

void cWindowX11::dragFinish(bool accepted) {
  const tAtoms& a = *atoms_;
  if (drag_->source) {
    XEvent reply{};
    reply.xclient.type = ClientMessage;
    reply.xclient.display = display_;
    reply.xclient.window = drag_->source;
    reply.xclient.message_type = a.xdndFinished;
    reply.xclient.format = 32;
    reply.xclient.data.l[0] = static_cast<long>(window_);
    reply.xclient.data.l[1] = accepted ? 1 : 0;
    reply.xclient.data.l[2] = accepted ? static_cast<long>(a.xdndActionCopy) : 0;
    XSendEvent(display_, drag_->source, False, NoEventMask, &reply);
    XFlush(display_);
  }
  *drag_ = tDrag{};
}

}  // namespace Tarnwick::Platform
