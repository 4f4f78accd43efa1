#include "platform/window/window_x11.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "platform/system/debug_output.h"
#include "platform/window/x11_close_hook.h"
#include "platform/window/x11_quiet.h"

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
  std::snprintf(text, sizeof text, "X11 error: %s (request %d, minor %d)\n", description, error->request_code,
                error->minor_code);
  debugOutput(text);
  return 0;
}

void errorHandlerInstall() {
  static std::once_flag once;
  std::call_once(once, [] { XSetErrorHandler(&errorHandler); });
}

Bool forWindow(Display*, XEvent* event, XPointer window) {
  return event->xany.window == reinterpret_cast<Window>(window) ? True : False;
}

// Destroys a window and takes its events out of the connection's queue:
// its unmap, destroy and focus notices come after it is gone, when no pump
// of its will ever read them, and a host that shares the connection pumps
// only its own windows' events. Selecting nothing first spares the server
// most of them; the round trip brings in every one it sent before.
// The window may be gone already, with a window above it that its owner
// destroyed.
void windowDestroyDrained(Display* display, Window window) {
  {
    cX11Quiet quiet(display);
    XSelectInput(display, window, NoEventMask);
    XDestroyWindow(display, window);
  }
  XEvent event;
  while (XCheckIfEvent(display, &event, &forWindow, reinterpret_cast<XPointer>(window))) {
  }
}

// The listeners of each connection this layer hooked, by the number of the
// connection's close hook record. The hooks are cleared when this module
// unloads; the connections live on without them.
struct tConnections {
  struct tHooked {
    int hook = 0;
    std::vector<cX11ConnectionListener*> listeners;
  };
  std::map<Display*, tHooked> hooked;

  static tConnections& instance() {
    static tConnections connections;
    return connections;
  }
  ~tConnections() {
    for (auto& [display, entry] : hooked) XESetCloseDisplay(display, entry.hook, nullptr);
  }
  static int closing(Display* display, XExtCodes*) {
    tConnections& self = instance();
    auto found = self.hooked.find(display);
    if (found == self.hooked.end()) return 0;
    for (cX11ConnectionListener* listener : found->second.listeners) listener->displayLost();
    self.hooked.erase(found);
    return 0;
  }
  static constexpr int kCloseMark = -0x5457574e;
};

}  // namespace

void x11ConnectionListen(Display* display, cX11ConnectionListener* listener) {
  tConnections::tHooked& entry = tConnections::instance().hooked[display];
  if (!entry.hook) entry.hook = x11CloseHookSet(display, tConnections::kCloseMark, &tConnections::closing);
  entry.listeners.push_back(listener);
}

void x11ConnectionUnlisten(Display* display, cX11ConnectionListener* listener) {
  tConnections& connections = tConnections::instance();
  auto found = connections.hooked.find(display);
  if (found != connections.hooked.end()) std::erase(found->second.listeners, listener);
}

void cWindowX11::displayLost() {
  nativeGone_ = true;
  displayLost_ = true;
}

struct cWindowX11::tAtoms {
  Atom wmProtocols, wmDeleteWindow;
  Atom xdndAware, xdndEnter, xdndPosition, xdndStatus, xdndLeave, xdndDrop, xdndFinished;
  Atom xdndSelection, xdndTypeList, xdndActionCopy, uriList, dropProperty, incr;
  tXdndAtoms xdnd;
  unsigned numLockMask = 0;
};

struct cWindowX11::tDrag : tXdndDrag {};

std::unique_ptr<cWindowX11> cWindowX11::create(Display* display, const char* displayName, uintptr_t parent, int x,
                                               int y, int width, int height, const char* title) {
  errorHandlerInstall();
  const bool owns = display == nullptr;
  if (owns) display = windowDisplayConnect(displayName);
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
                   EnterWindowMask | LeaveWindowMask | FocusChangeMask | StructureNotifyMask | ExposureMask);
  if (title) XStoreName(display, window, title);
  std::unique_ptr<cWindowX11> self(new cWindowX11(display, owns, window));
  self->placementStore({x, y, x + (width > 0 ? width : 0), y + (height > 0 ? height : 0)});
  XSetWMProtocols(display, window, &self->atoms_->wmDeleteWindow, 1);
  XFlush(display);
  return self;
}

cWindowX11::cWindowX11(Display* display, bool ownsDisplay, unsigned long window)
    : display_(display), ownsDisplay_(ownsDisplay), window_(window), atoms_(new tAtoms), drag_(new tDrag) {
  drawable_.kind = eDrawableKind::X11;
  drawable_.display = display_;
  drawable_.window = window_;
  if (!ownsDisplay_) x11ConnectionListen(display_, this);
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
  a.xdnd.enter = a.xdndEnter;
  a.xdnd.position = a.xdndPosition;
  a.xdnd.leave = a.xdndLeave;
  a.xdnd.drop = a.xdndDrop;
  a.xdnd.uriList = a.uriList;
  a.xdnd.incr = a.incr;
  a.xdnd.atom = XA_ATOM;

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
  focusForget();
  release();
  drawableGone(drawable_);
  if (!ownsDisplay_) x11ConnectionUnlisten(display_, this);
  if (displayLost_) return;
  if (!nativeGone_) windowDestroyDrained(display_, window_);
  if (arrow_) XFreeCursor(display_, arrow_);
  if (ownsDisplay_) {
    XCloseDisplay(display_);
  } else {
    XFlush(display_);
  }
}

// The window may be gone already, with a window above it that a host
// destroyed just before.
void cWindowX11::nativeShow(bool visible) {
  if (nativeGone_) return;
  cX11Quiet quiet(display_);
  if (visible)
    XMapWindow(display_, window_);
  else
    XUnmapWindow(display_, window_);
}

void cWindowX11::nativeMove() {
  if (nativeGone_) return;
  const tWindowRect place = placement();
  // X has no empty windows: the smallest is one pixel.
  XMoveResizeWindow(display_, window_, place.left, place.top, unsigned(place.width() > 0 ? place.width() : 1),
                    unsigned(place.height() > 0 ? place.height() : 1));
  XFlush(display_);
}

void cWindowX11::nativeText() {
  if (nativeGone_) return;
  XStoreName(display_, window_, text().c_str());
  XFlush(display_);
}

void cWindowX11::nativeCreated() {
  if (nativeGone_) return;
  XStoreName(display_, window_, text().c_str());
  // The class names the window to window managers and tools (xprop).
  XClassHint hint;
  std::string name = text(), windowClass = className();
  hint.res_name = name.data();
  hint.res_class = windowClass.data();
  XSetClassHint(display_, window_, &hint);
  if (procedure() == &procedureStatic || procedure() == &procedureButton || className() == "Static" ||
      className() == "BUTTON") {
    const int screen = DefaultScreen(display_);
    XSetWindowBackground(display_, window_, WhitePixel(display_, screen));
    XClearWindow(display_, window_);
  }
  XFlush(display_);
}

void cWindowX11::nativeControlDraw() {
  if (nativeGone_) return;
  const int screen = DefaultScreen(display_);
  GC gc = DefaultGC(display_, screen);
  XClearWindow(display_, window_);
  XSetForeground(display_, gc, BlackPixel(display_, screen));
  const tWindowRect client = clientRect();
  const bool button = className() == "BUTTON";
  if (button || (style() & kStyleBorder))
    XDrawRectangle(display_, window_, gc, 0, 0, unsigned(client.right > 1 ? client.right - 1 : 0),
                   unsigned(client.bottom > 1 ? client.bottom - 1 : 0));
  const std::string& label = text();
  if (!label.empty()) {
    int width = 0, ascent = 10, descent = 2;
    if (XFontStruct* font = XQueryFont(display_, XGContextFromGC(gc))) {
      width = XTextWidth(font, label.data(), int(label.size()));
      ascent = font->ascent;
      descent = font->descent;
      XFreeFontInfo(nullptr, font, 1);
    }
    const int x = (button || (style() & kStyleCenter)) ? (client.right - width) / 2 : 2;
    const int y = (client.bottom + ascent - descent) / 2;
    XDrawString(display_, window_, gc, x, y, label.data(), int(label.size()));
  }
  XFlush(display_);
}

bool cWindowX11::nativeFocus() {
  if (nativeGone_) return true;
  family().focusWanted_ = this;
  focusTake();
  return true;
}

void cWindowX11::focusTake() {
  // Only a viewable window can take the focus; an unmapped one takes it
  // when it is mapped.
  XWindowAttributes attributes;
  if (!nativeGone_ && XGetWindowAttributes(display_, window_, &attributes) && attributes.map_state == IsViewable) {
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    XFlush(display_);
  }
}

cWindowX11& cWindowX11::family() {
  // A window on X has its parent on the same display.
  cWindowX11* top = this;
  while (top->parent()) top = static_cast<cWindowX11*>(top->parent());
  return *top;
}

void cWindowX11::focusForget() {
  cWindowX11& top = family();
  if (top.focusWanted_ == this) top.focusWanted_ = nullptr;
}

namespace {

// The windows a key pressed now would reach, the first first: from the
// window the server gives it to, up through the windows it is passed on to
// when that one does not take it (a GL surface over a window passes
// everything to it). The server gives it to the focus window, or to the
// window under the pointer when the focus follows the pointer or lies on
// the pointer's way down from the root; it is passed on no further than
// the focus window. Empty when nothing has the focus.
std::vector<Window> keyboardPath(Display* display) {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  if (focus == None) return {};
  std::vector<Window> path{DefaultRootWindow(display)};
  for (;;) {
    Window root = 0, child = 0;
    int rootX, rootY, x, y;
    unsigned mask;
    if (!XQueryPointer(display, path.back(), &root, &child, &rootX, &rootY, &x, &y, &mask) || !child) break;
    path.push_back(child);
  }
  const auto at = std::find(path.begin(), path.end(), focus);
  if (focus == PointerRoot || at != path.end()) {
    std::vector<Window> up(path.rbegin(), focus == PointerRoot ? path.rend() : std::make_reverse_iterator(at));
    return up;
  }
  std::vector<Window> up{focus};
  for (;;) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, up.back(), &root, &parent, &children, &count)) break;
    if (children) XFree(children);
    if (!parent) break;
    up.push_back(parent);
  }
  return up;
}

// Whether `window` is `above` or one of its descendants.
bool within(const cWindow* window, const cWindow* above) {
  for (; window; window = window->parent())
    if (window == above) return true;
  return false;
}

void familyCollect(cWindowX11* window, std::vector<cWindowX11*>& members) {
  members.push_back(window);
  for (cWindow* child : window->children()) familyCollect(static_cast<cWindowX11*>(child), members);
}

// Focus and crossing events of the windows in the list.
Bool focusOrCrossing(Display*, XEvent* event, XPointer windows) {
  const auto& list = *reinterpret_cast<const std::vector<Window>*>(windows);
  switch (event->type) {
    case FocusIn:
    case FocusOut:
    case EnterNotify:
    case LeaveNotify:
      return std::find(list.begin(), list.end(), event->xany.window) != list.end() ? True : False;
    default:
      return False;
  }
}

}  // namespace

// Each focus event tells of one window of the tree, and its ancestors hear
// of their descendants' changes too; where the focus follows the pointer,
// the input moves with crossing events alone. So every such event of the
// tree that is waiting is taken at once, and what counts is where the input
// goes after the last of them.
void cWindowX11::focusEvent(void* raw) {
  cWindowX11& top = family();
  std::vector<cWindowX11*> members;
  familyCollect(&top, members);
  std::vector<Window> windows;
  for (const cWindowX11* window : members) windows.push_back(window->window_);
  XEvent event = *static_cast<XEvent*>(raw);
  do {
    if (event.type != FocusIn && event.type != FocusOut) continue;
    // A grab takes the input away until the matching ungrab; events while
    // grabbed, and events without a grab, say whether one is held now.
    const int mode = event.xfocus.mode;
    if (mode == NotifyWhileGrabbed || (mode == NotifyGrab && event.type == FocusOut))
      top.keyboardGrabbed_ = true;
    else if (mode == NotifyNormal || (mode == NotifyUngrab && event.type == FocusIn))
      top.keyboardGrabbed_ = false;
  } while (XCheckIfEvent(display_, &event, &focusOrCrossing, reinterpret_cast<XPointer>(&windows)));
  focusSettle();
}

void cWindowX11::focusSettle() {
  cWindowX11& top = family();
  std::vector<cWindowX11*> members;
  familyCollect(&top, members);
  cWindowX11* holder = nullptr;
  if (!top.keyboardGrabbed_) {
    for (const Window receiver : keyboardPath(display_)) {
      for (cWindowX11* window : members)
        if (!window->nativeGone_ && window->window_ == receiver) holder = window;
      if (holder) break;
    }
    cWindowX11* wanted = top.focusWanted_;
    if (holder && wanted && wanted != holder && !wanted->destroyed()) {
      if (within(holder, wanted)) {
        // The input goes to a child of the window that asked for it.
        holder = wanted;
      } else if (within(wanted, holder)) {
        // It goes to an ancestor: handed on to the window that asked.
        wanted->focusTake();
        holder = wanted;
      }
    }
  }
  for (cWindowX11* window : members) {
    if (window == holder || !window->hasFocus()) continue;
    window->keysDown_.reset();
    window->focusNoted(false);
  }
  if (holder) holder->focusNoted(true);
}

void cWindowX11::nativeCursor() {
  if (nativeGone_) return;
  if (cursor() == eCursor::Arrow) {
    if (!arrow_) arrow_ = XCreateFontCursor(display_, XC_left_ptr);
    XDefineCursor(display_, window_, arrow_);
  } else {
    XUndefineCursor(display_, window_);
  }
  XFlush(display_);
}

void cWindowX11::nativeLost() {
  std::vector<cWindowX11*> members;
  familyCollect(this, members);
  for (cWindowX11* window : members) {
    if (window->nativeGone_) continue;
    window->nativeGone_ = true;
    window->focusForget();
    drawableGone(window->drawable_);
    window->drawable_.window = 0;
    // Its last notices wait in the queue, where no pump of its reads them.
    XEvent event;
    while (XCheckIfEvent(display_, &event, &forWindow, reinterpret_cast<XPointer>(window->window_))) {
    }
  }
}

void cWindowX11::nativeDestroy() {
  if (nativeGone_) return;
  focusForget();
  nativeGone_ = true;
  windowDestroyDrained(display_, window_);
}

int cWindowX11::connectionFd() const { return displayLost_ ? -1 : ConnectionNumber(display_); }

void cWindowX11::connectionsWait(const std::vector<int>& fds, int timeoutMs) {
  std::vector<pollfd> polls;
  for (int fd : fds) polls.push_back({fd, POLLIN, 0});
  poll(polls.data(), polls.size(), timeoutMs > 0 ? timeoutMs : 0);
}

cWindow* cWindowX11::childMake(const tWindowCreate& made) {
  if (nativeGone_) return nullptr;
  return create(display_, nullptr, window_, made.x, made.y, made.width, made.height, made.text).release();
}

bool cWindowX11::pixelsRead(std::vector<uint8_t>& pixels, int32_t& width, int32_t& height) const {
  if (nativeGone_) return false;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display_, window_, &attributes) || attributes.map_state != IsViewable) return false;
  XImage* image = XGetImage(display_, window_, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                            AllPlanes, ZPixmap);
  if (!image) return false;
  // Each channel from its mask, scaled to eight bits.
  auto channel = [](unsigned long pixel, unsigned long mask) -> uint8_t {
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const unsigned long max = mask >> shift;
    return uint8_t(((pixel & mask) >> shift) * 255 / max);
  };
  width = attributes.width;
  height = attributes.height;
  pixels.resize(size_t(width) * size_t(height) * 4);
  uint8_t* out = pixels.data();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x, out += 4) {
      const unsigned long pixel = XGetPixel(image, x, y);
      out[0] = channel(pixel, image->blue_mask);
      out[1] = channel(pixel, image->green_mask);
      out[2] = channel(pixel, image->red_mask);
      out[3] = 255;
    }
  }
  XDestroyImage(image);
  return true;
}

// The top-level window and everything in it drawn into a pixmap of the
// server's: reading the window then reads that pixmap, whatever covers it.
bool cWindowX11::contentsKeep() {
  if (nativeGone_) return false;
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XCompositeQueryExtension(display_, &event, &error) || !XCompositeQueryVersion(display_, &major, &minor))
    return false;
  XCompositeRedirectWindow(display_, Window(rootHandle()), CompositeRedirectAutomatic);
  XSync(display_, False);
  return true;
}

void cWindowX11::dropAcceptSet(bool accept) {
  cWindow::dropAcceptSet(accept);
  if (nativeGone_) return;
  // A round trip, not a flush: drag sources are other clients, and once this
  // returns none of them may still find the window's old answer. The
  // window may be gone as in nativeShow.
  cX11Quiet quiet(display_);
  if (accept) {
    const long version = kXdndVersion;
    XChangeProperty(display_, window_, atoms_->xdndAware, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
  } else {
    XDeleteProperty(display_, window_, atoms_->xdndAware);
  }
}

uintptr_t cWindowX11::rootHandle() const {
  Window current = window_;
  if (nativeGone_) return current;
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
  if (!nativeGone_ && XTranslateCoordinates(display_, DefaultRootWindow(display_), window_, x, y, &cx, &cy, &child)) {
    x = cx;
    y = cy;
  }
}

int cWindowX11::pump(int timeoutMs) {
  using namespace std::chrono;
  cBusy busy;
  const auto deadline = steady_clock::now() + milliseconds(timeoutMs > 0 ? timeoutMs : 0);
  int handled = 0;
  for (;;) {
    XEvent event;
    // Only this window's events: a host sharing the connection keeps its own.
    while (!nativeGone_ && XCheckIfEvent(display_, &event, &forWindow, reinterpret_cast<XPointer>(window_))) {
      handle(&event);
      ++handled;
    }
    handled += pumpOwn();
    if (handled || timeoutMs <= 0 || nativeGone_) break;
    auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
    if (left <= 0) break;
    const uint64_t timer = timerWait();
    if (timer != UINT64_MAX) left = std::min<long long>(left, (long long)((timer + 999999) / 1000000));
    XFlush(display_);
    pollfd fd{ConnectionNumber(display_), POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left < 50 ? left : 50)) > 0) XEventsQueued(display_, QueuedAfterReading);
  }
  if (!nativeGone_ || ownsDisplay_) XFlush(display_);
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
    case EnterNotify:
    case LeaveNotify:
      focusEvent(raw);
      return;
    case Expose:
      // Paints are for windows with a class; a bare window draws nothing.
      if (event.xexpose.count == 0 && systemOwned()) invalidate(false);
      return;
    case ConfigureNotify: {
      // A top-level window's place is the window manager's business; only
      // its size is news.
      const tWindowRect place = placement();
      const bool child = parent() != nullptr;
      // An empty window is one pixel to X.
      const int width = place.width() == 0 && event.xconfigure.width == 1 ? 0 : event.xconfigure.width;
      const int height = place.height() == 0 && event.xconfigure.height == 1 ? 0 : event.xconfigure.height;
      placementChanged(child ? event.xconfigure.x : place.left, child ? event.xconfigure.y : place.top, width,
                       height);
      return;
    }
    case DestroyNotify:
      // Its owner's doing, or that of a window above it.
      if (event.xdestroywindow.window == window_) nativeLost();
      return;
    case MapNotify:
      // A window that asked for the focus before it could be shown takes
      // it now, also when one of its ancestors is the one mapped.
      if (cWindowX11* wanted = family().focusWanted_; wanted && within(wanted, this)) wanted->focusTake();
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
  const tXdndAction action = xdndMessage(drag, a.xdnd, client.message_type, l, dropAccept());
  switch (action.step) {
    case eXdndStep::Ignore:
      return;
    case eXdndStep::ReadTypeList: {
      Atom type = 0;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display_, drag.source, a.xdndTypeList, 0, 1024, False, XA_ATOM, &type, &format,
                             &count, &after, &data) == Success &&
          data) {
        xdndTypeList(drag, a.xdnd, type, format, data, count);
        XFree(data);
      }
      return;
    }
    case eXdndStep::SendStatus: {
      Window child = 0;
      int x = 0, y = 0;
      XTranslateCoordinates(display_, DefaultRootWindow(display_), window_, action.rootX, action.rootY, &x, &y,
                            &child);
      drag.x = x;
      drag.y = y;
      XEvent reply{};
      reply.xclient.type = ClientMessage;
      reply.xclient.display = display_;
      reply.xclient.window = drag.source;
      reply.xclient.message_type = a.xdndStatus;
      reply.xclient.format = 32;
      reply.xclient.data.l[0] = static_cast<long>(window_);
      reply.xclient.data.l[1] = action.accept ? 1 : 0;
      reply.xclient.data.l[4] = action.accept ? static_cast<long>(a.xdndActionCopy) : 0;
      XSendEvent(display_, drag.source, False, NoEventMask, &reply);
      XFlush(display_);
      return;
    }
    case eXdndStep::SendFinished:
      dragFinish(false);
      return;
    case eXdndStep::ConvertSelection:
      XConvertSelection(display_, a.xdndSelection, a.uriList, a.dropProperty, window_,
                        static_cast<Time>(action.time));
      XFlush(display_);
      return;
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
      ok = xdndSelectionFiles(a.xdnd, type, format, data, count, after, files);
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
  xdndFinished(*drag_);
}

// --- the display a program opens through this layer ----------------------------------

namespace {
Display* openedDisplay = nullptr;
}  // namespace

bool windowDisplayOpen(const char* name) {
  if (openedDisplay) return windowDisplay() == openedDisplay;
  openedDisplay = windowDisplayConnect(name);
  if (!openedDisplay) return false;
  windowDisplaySet(openedDisplay);
  return true;
}

Display* windowDisplayConnect(const char* name) {
  // A server with no display there refuses at once, every time.
  for (int attempt = 0; attempt < 3; ++attempt)
    if (Display* display = XOpenDisplay(name)) return display;
  return nullptr;
}

void windowDisplayClose() {
  if (!openedDisplay) return;
  if (windowDisplay() == openedDisplay) windowDisplaySet(nullptr);
  XCloseDisplay(std::exchange(openedDisplay, nullptr));
}

}  // namespace Tarnwick::Platform

// --- popup menus ---------------------------------------------------------------------

namespace Tarnwick::Platform {

namespace {

// One open level of a popup menu: its window and where its items are.
struct tMenuPanel {
  const cMenu* menu = nullptr;
  Window window = 0;
  int x = 0, y = 0, width = 0, height = 0;
  std::vector<int> tops;  // each item's top, and the bottom after the last
  int hot = -1;
};

constexpr int kMenuPad = 4;
constexpr int kMenuMargin = 18;  // left for the check mark, right for the arrow

class cMenuTracker {
 public:
  cMenuTracker(Display* display, Window owner) : display_(display), owner_(owner) {
    const int screen = DefaultScreen(display_);
    gc_ = DefaultGC(display_, screen);
    font_ = XQueryFont(display_, XGContextFromGC(gc_));
    line_ = (font_ ? font_->ascent + font_->descent : 12) + 2 * kMenuPad;
  }
  ~cMenuTracker() {
    close(0);
    // What the panels still had coming is nobody's.
    XSync(display_, False);
    XEvent event;
    while (XCheckIfEvent(display_, &event, &menuEvent, reinterpret_cast<XPointer>(this))) {
    }
    if (font_) XFreeFontInfo(nullptr, font_, 1);
  }

  // Tracks the menu until an item is chosen or it is dismissed, or its
  // owner is destroyed. Like the program's own loop it hands out every
  // other message meanwhile: the menu holds the pointer and the keyboard,
  // so their events are the menu's, and the rest is the windows'.
  uint32_t track(const cWindow& owner, const cMenu& menu, int x, int y) {
    open(menu, x, y);
    // Every pointer and key event goes to the first panel, wherever it
    // happens: a click outside the menu dismisses it and reaches no window.
    if (XGrabPointer(display_, panels_[0].window, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime) != GrabSuccess)
      return 0;
    XGrabKeyboard(display_, panels_[0].window, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    uint32_t chosen = 0;
    for (bool done = false; !done;) {
      XEvent event;
      while (!done && XCheckIfEvent(display_, &event, &menuEvent, reinterpret_cast<XPointer>(this)))
        done = input(event, chosen);
      if (done) break;
      XFlush(display_);
      const int handled = windowsPump(0);
      if (owner.destroyed()) break;
      if (!handled && !menuEventWaiting()) windowsWait(-1);
    }
    XUngrabKeyboard(display_, CurrentTime);
    XUngrabPointer(display_, CurrentTime);
    XFlush(display_);
    return chosen;
  }

 private:
  // Events of the menu's own windows, which the grabs give all input.
  // (also those of a submenu closed meanwhile).
  static Bool menuEvent(Display*, XEvent* event, XPointer self) {
    const std::vector<Window>& made = reinterpret_cast<cMenuTracker*>(self)->made_;
    return std::find(made.begin(), made.end(), event->xany.window) != made.end() ? True : False;
  }
  // Notes whether such an event waits, and takes none.
  static Bool menuEventSeen(Display* display, XEvent* event, XPointer self) {
    if (menuEvent(display, event, self)) reinterpret_cast<cMenuTracker*>(self)->menuEventWaiting_ = true;
    return False;
  }
  // Whether one of the menu's events waits, read from the connection or
  // still on it (a wait on the connection alone would miss one that a
  // window's pump read in with its own).
  bool menuEventWaiting() {
    menuEventWaiting_ = false;
    XEvent event;
    XCheckIfEvent(display_, &event, &menuEventSeen, reinterpret_cast<XPointer>(this));
    return menuEventWaiting_;
  }

  // One event of the menu; true when it ends the menu (`chosen` the item
  // picked, or 0).
  bool input(const XEvent& event, uint32_t& chosen) {
    switch (event.type) {
      case Expose:
        if (const int panel = panelOf(event.xany.window); panel >= 0 && event.xexpose.count == 0)
          draw(size_t(panel));
        return false;
      case MotionNotify:
        hover(event.xmotion.x_root, event.xmotion.y_root);
        return false;
      case ButtonPress:
        return !hit(event.xbutton.x_root, event.xbutton.y_root, nullptr);
      case ButtonRelease: {
        const cMenu::tItem* item = nullptr;
        if (event.xbutton.button == Button1 && hit(event.xbutton.x_root, event.xbutton.y_root, &item) && item &&
            !item->separator && !item->disabled && !item->submenu) {
          chosen = item->id;
          return true;
        }
        return false;
      }
      case KeyPress:
        return XLookupKeysym(const_cast<XKeyEvent*>(&event.xkey), 0) == XK_Escape;
      default:
        return false;
    }
  }

  int textWidth(const std::string& text) const {
    return font_ ? XTextWidth(font_, text.data(), int(text.size())) : int(text.size()) * 6;
  }

  void open(const cMenu& menu, int x, int y) {
    tMenuPanel panel;
    panel.menu = &menu;
    int width = 40, top = 1;
    for (const cMenu::tItem& item : menu.items()) {
      panel.tops.push_back(top);
      top += item.separator ? 2 * kMenuPad + 1 : line_;
      width = std::max(width, textWidth(item.text) + 2 * kMenuMargin);
    }
    panel.tops.push_back(top);
    panel.width = width;
    panel.height = top + 1;
    // On the screen, moved in from its right and bottom edges.
    const int screen = DefaultScreen(display_);
    panel.x = std::max(0, std::min(x, DisplayWidth(display_, screen) - panel.width));
    panel.y = std::max(0, std::min(y, DisplayHeight(display_, screen) - panel.height));
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel(display_, screen);
    attributes.border_pixel = BlackPixel(display_, screen);
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask;
    panel.window = XCreateWindow(display_, DefaultRootWindow(display_), panel.x, panel.y, unsigned(panel.width),
                                 unsigned(panel.height), 1, CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWBackPixel | CWBorderPixel | CWEventMask, &attributes);
    XSetTransientForHint(display_, panel.window, owner_);
    XMapRaised(display_, panel.window);
    panels_.push_back(panel);
    made_.push_back(panel.window);
    XFlush(display_);
  }

  void close(size_t keep) {
    while (panels_.size() > keep) {
      windowDestroyDrained(display_, panels_.back().window);
      panels_.pop_back();
    }
  }

  int panelOf(Window window) const {
    for (size_t i = 0; i < panels_.size(); ++i)
      if (panels_[i].window == window) return int(i);
    return -1;
  }

  // The panel and item at a screen position, deepest panel first.
  bool locate(int x, int y, int& panel, int& item) const {
    for (size_t i = panels_.size(); i-- > 0;) {
      const tMenuPanel& p = panels_[i];
      if (x < p.x || y < p.y || x >= p.x + p.width + 2 || y >= p.y + p.height + 2) continue;
      panel = int(i);
      item = -1;
      for (size_t k = 0; k + 1 < p.tops.size(); ++k)
        if (y - p.y >= p.tops[k] && y - p.y < p.tops[k + 1]) item = int(k);
      return true;
    }
    return false;
  }

  bool hit(int x, int y, const cMenu::tItem** found) {
    int panel = -1, item = -1;
    if (!locate(x, y, panel, item)) return false;
    if (found) *found = item >= 0 ? &panels_[size_t(panel)].menu->items()[size_t(item)] : nullptr;
    return true;
  }

  void hover(int x, int y) {
    int panel = -1, item = -1;
    if (!locate(x, y, panel, item)) return;
    tMenuPanel& p = panels_[size_t(panel)];
    if (p.hot == item) return;
    close(size_t(panel) + 1);
    p.hot = item;
    draw(size_t(panel));
    if (item < 0) return;
    const cMenu::tItem& entry = p.menu->items()[size_t(item)];
    if (entry.submenu && !entry.disabled) open(*entry.submenu, p.x + p.width, p.y + p.tops[size_t(item)]);
  }

  void draw(size_t index) {
    const tMenuPanel& p = panels_[index];
    const int screen = DefaultScreen(display_);
    const unsigned long black = BlackPixel(display_, screen), white = WhitePixel(display_, screen);
    XClearWindow(display_, p.window);
    const int ascent = font_ ? font_->ascent : 10;
    for (size_t k = 0; k < p.menu->items().size(); ++k) {
      const cMenu::tItem& item = p.menu->items()[k];
      const int top = p.tops[k], bottom = p.tops[k + 1];
      if (item.separator) {
        XSetForeground(display_, gc_, black);
        XDrawLine(display_, p.window, gc_, 2, (top + bottom) / 2, p.width - 3, (top + bottom) / 2);
        continue;
      }
      const bool hot = int(k) == p.hot && !item.disabled;
      if (hot) {
        XSetForeground(display_, gc_, black);
        XFillRectangle(display_, p.window, gc_, 0, top, unsigned(p.width), unsigned(bottom - top));
      }
      XSetForeground(display_, gc_, hot ? white : black);
      const int baseline = top + kMenuPad + ascent;
      if (item.checked) XDrawString(display_, p.window, gc_, 4, baseline, "*", 1);
      XDrawString(display_, p.window, gc_, kMenuMargin, baseline, item.text.data(), int(item.text.size()));
      if (item.submenu) XDrawString(display_, p.window, gc_, p.width - 12, baseline, ">", 1);
      if (item.disabled) {
        // Greyed out: every other pixel of the text rubbed away.
        XSetForeground(display_, gc_, white);
        for (int y = top; y < bottom; y += 2) XDrawLine(display_, p.window, gc_, 0, y, p.width, y);
      }
    }
    XSetForeground(display_, gc_, black);
    XFlush(display_);
  }

  Display* display_;
  Window owner_;
  GC gc_;
  XFontStruct* font_ = nullptr;
  int line_ = 16;
  std::vector<tMenuPanel> panels_;
  std::vector<Window> made_;  // every panel's window, open or closed
  bool menuEventWaiting_ = false;
};

}  // namespace

uint32_t cWindowX11::nativeMenuTrack(const cMenu& menu, int32_t x, int32_t y) {
  if (nativeGone_ || menu.items().empty()) return 0;
  cMenuTracker tracker(display_, window_);
  return tracker.track(*this, menu, x, y);
}

}  // namespace Tarnwick::Platform
