// The engine window: its creation, its procedure, which turns the window's
// messages into host calls, reader keys and renderer switches, and the
// operations with which the host moves and closes it.
#include <algorithm>
#include <climits>

#include "platform/system/clock.h"
#include "platform/window/key_mouse.h"
#include "scene/application/application.h"
#include "scene/application/application_view_watcher.h"
#include "scene/core/key_bindings.h"
#include "scene/navigation/control_reader.h"
#include "util/input/input.h"
#include "util/system/log.h"

namespace Tarnwick::Scene {

using Platform::cWindow;
using Platform::cWindowMessage;
using Platform::eWindowMessageKind;

namespace {
// The smallest target the engine draws into.
constexpr int kTargetMin = 8;
constexpr uint32_t kKeyF11 = 0x7A;

// `low` + kTargetMin at least, without passing INT_MAX.
int32_t grown(int32_t low, int32_t high) {
  return int32_t(std::max<int64_t>(high, std::min<int64_t>(int64_t(low) + kTargetMin, INT32_MAX)));
}

// The renderer lock, where the application has one (a temporary one has
// none).
class cRendererLock {
 public:
  explicit cRendererLock(cGateMutexRenderer* gate) : gate_(gate && gate->lock(-1) ? gate : nullptr) {}
  ~cRendererLock() {
    if (gate_) gate_->unlock();
  }
  cRendererLock(const cRendererLock&) = delete;
  cRendererLock& operator=(const cRendererLock&) = delete;

 private:
  cGateMutexRenderer* gate_;
};

int32_t width(const cApplication::tRect& rect) { return int32_t(std::max<int64_t>(0, int64_t(rect.max.x) - rect.min.x)); }
int32_t height(const cApplication::tRect& rect) { return int32_t(std::max<int64_t>(0, int64_t(rect.max.y) - rect.min.y)); }
}  // namespace

void cApplication::windowRectSet(const tRect* rect) {
  if (!rect) return;
  targetRegion_ = tRect(rect->min, tPoint(grown(rect->min.x, rect->max.x), grown(rect->min.y, rect->max.y)));
  if (!target_) return;
  target_->rectSet(targetRegion_, false);
  if (view_) {
    if (const cRefPtr<cNodeCamera> camera = view_->camera()) camera->aspectSet(target_->aspect());
  }
}

void cApplication::keyInput(uint32_t virtualKey, bool down) {
  if (!controlReader_) return;
  for (const tKeyBinding& binding : defaultKeyBindings) {
    if (uint32_t(binding.virtualKey) == virtualKey) {
      controlReader_->keySet(binding.slot, down);
      return;
    }
  }
}

// The reader polls the keyboard and mouse of the display the engine
// window is on. The source is this module's own: the platform layer that a
// host links in has another, which the reader never sees.
void cApplication::keyMouseAttach() {
  const Platform::tWindowDrawable* drawable = window_ ? window_->drawable() : nullptr;
  if (keyMouse_ || !drawable || drawable->kind != Platform::eDrawableKind::X11) return;
  keyMouse_ = Platform::cKeyMouseStateX11::create(drawable->display, drawable->window);
  if (keyMouse_) keyMousePrevious_ = Platform::keyMouseStateSet(keyMouse_.get());
}

void cApplication::keyMouseDetach() {
  if (!keyMouse_) return;
  // A reader still looking around gives the cursor back through this
  // source before it goes.
  if (controlReader_ && controlReader_->isLooking()) controlReader_->enable(false);
  if (&Platform::keyMouseState() == keyMouse_.get()) Platform::keyMouseStateSet(keyMousePrevious_);
  keyMousePrevious_ = nullptr;
  keyMouse_.reset();
}

bool cApplication::windowCreate(int mode, cWindow* parent, tRect* rect, cApplicationViewWatcher* watcher) {
  if (mode != 0 && mode != 1) return false;
  // A host that hides and shows again within one message finds the view
  // still closing: its close is posted and would end the new view once
  // handled. The window is this thread's, so the close is ended here
  // first, and the view opens after it.
  if (viewOpen_ && !window_ && closing_) closing_->destroy();
  if (viewOpen_) return false;
  watcher_ = watcher;
  // Once per process; later registrations find the class and change nothing.
  Platform::windowClassRegister(kWindowClass, &cApplication::windowProc);

  const tRect asked = rect ? *rect : tRect(tPoint(0, 0), tPoint(0, 0));
  Platform::tWindowCreate create;
  create.className = kWindowClass;
  create.text = kWindowTitle;
  create.x = asked.min.x;
  create.y = asked.min.y;
  create.width = width(asked);
  create.height = height(asked);
  create.parameter = this;
  create.style = Platform::kStyleVisible | Platform::kStyleClipSiblings | Platform::kStyleClipChildren;
  if (mode == 0) {
    parentWindow_ = parent;
    create.parent = parent;
    create.style |= Platform::kStyleChild;
  } else {
    parentWindow_ = nullptr;
    create.style |= Platform::kStyleOverlappedWindow;
  }
  targetRegion_ = asked;
  cWindow* window = create.parent || mode == 1 ? Platform::windowCreate(create) : nullptr;
  if (!window) {
    parentWindow_ = nullptr;
    return false;
  }
  window_ = window;
  if (mode == 1) {
    const Platform::tWindowRect client = window->clientRect();
    targetRegion_ = tRect(tPoint(client.left, client.top), tPoint(client.right, client.bottom));
  }

  {
    cRendererLock lock(rendererGate_.get());
    rendererLoad("gl", false);
  }
  Util::cInput::instance()->attach(window_);
  keyMouseAttach();
  viewOpen_ = true;
  return true;
}

intptr_t cApplication::windowProc(cWindow& window, const cWindowMessage& message) {
  const eWindowMessageKind kind = message.kind;
  // A message that meets a render waits for it to end and is then dropped;
  // on the render's own thread it is dropped at once (waiting there would
  // never end). The end of the window is never dropped: the application
  // must let go of it.
  if (renderActive.isSet()) {
    renderActive.waitForOthers();
    if (kind != eWindowMessageKind::Destroy) return 0;
  }
  cSectionFlag::cRaised active(windowProcActive);

  if (kind == eWindowMessageKind::Create) window.userValueSet(reinterpret_cast<intptr_t>(message.data));
  cApplication* app = reinterpret_cast<cApplication*>(window.userValue());
  if (!app) return cWindow::procedureDefault(window, message);
  cApplicationViewWatcher* watcher = app->watcher_;
  cControlReader* reader = app->controlReader_.get();

  switch (kind) {
    case eWindowMessageKind::Create:
      if (watcher) watcher->windowCreated(&window);
      app->cursor_ = cWindow::eCursor::Arrow;
      window.focus();
      break;
    case eWindowMessageKind::Destroy: {
      {
        cRendererLock lock(app->rendererGate_.get());
        Util::cInput* input = Util::cInput::instance();
        if (input->window() == &window) input->detach();
        app->keyMouseDetach();
        // After sceneDestroy there is no renderer to let go of, and none to
        // load in its place.
        if (app->renderer_) {
          app->renderer_->init(nullptr, 0);
          app->rendererLoad("none", true);
        }
      }
      app->viewOpen_ = false;
      app->window_ = nullptr;
      if (app->closing_ == &window) app->closing_ = nullptr;
      window.userValueSet(0);
      if (watcher) watcher->windowDestroyed(&window);
      app->windowClosedEvent_ = true;
      break;
    }
    case eWindowMessageKind::Size: {
      cRendererLock lock(app->rendererGate_.get());
      app->minimized_ = message.wParam == Platform::kSizeMinimized;
      const tRect client(tPoint(0, 0), tPoint(message.x, message.y));
      app->windowRectSet(&client);
      break;
    }
    case eWindowMessageKind::Activate:
      app->active_ = (message.wParam & 0xFFFF) != Platform::kActivateInactive;
      break;
    case eWindowMessageKind::SetFocus:
      if (watcher) watcher->focusGained(&window);
      if (reader) reader->enable(true);
      return 0;
    case eWindowMessageKind::KillFocus:
      if (watcher) watcher->focusLost(&window);
      if (reader) reader->enable(false);
      return 0;
    case eWindowMessageKind::Close:
      if (watcher) watcher->popupDismiss(&window);
      window.destroy();
      return 0;
    case eWindowMessageKind::Paint:
      // The frame is drawn by the render, not here.
      return 1;
    case eWindowMessageKind::EraseBackground:
      if (!watcher || !watcher->menuActive()) window.validate();
      return 1;
    case eWindowMessageKind::SetCursor:
      window.cursorSet(app->cursor_);
      return 1;
    case eWindowMessageKind::KeyDown:
    case eWindowMessageKind::KeyUp: {
      const bool down = kind == eWindowMessageKind::KeyDown;
      // Full screen flips when F11 is let go, not while it is held.
      if (!down && message.virtualKey == kKeyF11) app->fullscreen_ = !app->fullscreen_;
      app->keyInput(message.virtualKey, down);
      break;
    }
    case eWindowMessageKind::Command:
      if (watcher) watcher->command(&window, uint16_t(message.wParam & 0xFFFF));
      break;
    case eWindowMessageKind::MouseMove:
      // A button let go outside the window is noticed here.
      if (reader) {
        const int32_t buttons[] = {primaryMouseButton, secondaryMouseButton};
        bool down[2] = {false, false};
        Platform::keyMouseState().keysRead(buttons, down);
        if (!down[0]) reader->keySet(0, false);
        if (!down[1]) reader->keySet(2, false);
      }
      break;
    case eWindowMessageKind::LButtonDown:
    case eWindowMessageKind::RButtonDown: {
      if (!window.hasFocus() && app->parentWindow_ && watcher) watcher->activate(&window);
      window.focus();
      // The host hears of the focus change and may end the window.
      if (window.userValue() != reinterpret_cast<intptr_t>(app)) return 0;
      watcher = app->watcher_;
      reader = app->controlReader_.get();
      if (kind == eWindowMessageKind::LButtonDown) {
        if (reader) reader->keySet(0, true);
        if (watcher) watcher->popupDismiss(&window);
      } else {
        // A press the host turns into its context menu is the host's.
        if (watcher && watcher->contextMenu(&window, int16_t(message.x), int16_t(message.y))) return 0;
        if (reader) reader->keySet(2, true);
      }
      return 0;
    }
    case eWindowMessageKind::LButtonUp:
      if (reader) reader->keySet(0, false);
      return 0;
    case eWindowMessageKind::RButtonUp:
      if (reader) reader->keySet(2, false);
      return 0;
    case eWindowMessageKind::MButtonDown:
      if (reader) reader->keySet(1, true);
      break;
    case eWindowMessageKind::MButtonUp:
      if (reader) reader->keySet(1, false);
      break;
    default:
      break;
  }
  return cWindow::procedureDefault(window, message);
}

bool cApplication::windowMove(tRect* rect) {
  if (!rect) return false;
  rect->min.x = std::max(rect->min.x, 0);
  rect->min.y = std::max(rect->min.y, 0);
  if (!window_) return false;
  return window_->move(rect->min.x, rect->min.y, width(*rect), height(*rect), true);
}

void cApplication::windowClose(bool wait) {
  if (!viewOpen_) return;
  if (wait) windowClosedEvent_ = false;
  if (window_) {
    window_->post(eWindowMessageKind::Close);
    closing_ = window_;
  }
  if (wait) {
    // The window belongs to this thread: its close is handled only while
    // messages are handed out, so the wait hands them out.
    const uint64_t deadline = Platform::clockNanoseconds() + uint64_t(kWindowCloseWaitMs) * 1000000ull;
    for (uint64_t now = Platform::clockNanoseconds(); !windowClosedEvent_ && now < deadline;
         now = Platform::clockNanoseconds()) {
      Platform::windowsPump(int((deadline - now + 999999) / 1000000));
    }
    if (!windowClosedEvent_) Util::logError("Application window did not close\n");
  }
  window_ = nullptr;
}

}  // namespace Tarnwick::Scene
