/*
 * Keeps a tree of windows and carries messages to their procedures. windowCreate makes a window of
 * a registered class, X11 or headless, and sends its first messages; windowsPump then visits the
 * live windows by serial number, while pumpOwn hands a window its posted messages, its paint and
 * its due timers through dispatch. Destroying a window detaches it at once, but one the system
 * owns is deleted only when the thread's activity count is back at zero, since callers further up
 * the stack may still use it. Focus, the menu loop flag and the class list are shared by all
 * windows.
 */
#include "platform/window/window.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>

#include "platform/system/clock.h"
#include "platform/window/window_headless.h"
#include "platform/window/window_x11.h"

namespace Tarnwick::Platform {

namespace {

constexpr uint64_t kNsPerMs = 1000000ull;

// Every window alive, by serial number: a pump that finds a serial gone
// skips the window that a message destroyed meanwhile.
std::mutex registryMutex;
std::vector<std::pair<uint64_t, cWindow*>>* windowsAlive = nullptr;
// Callers hold registryMutex for as long as they use the list.
std::vector<std::pair<uint64_t, cWindow*>>& registry() {
  if (!windowsAlive) windowsAlive = new std::vector<std::pair<uint64_t, cWindow*>>;
  return *windowsAlive;
}
// Serials are not reused, while an address may be: a new window at a dead one's address is still
// told apart from it.
std::atomic<uint64_t> nextSerial{1};

// Null when the window with this serial has ended.
cWindow* windowFind(uint64_t serial) {
  std::lock_guard lock(registryMutex);
  for (const auto& [s, window] : registry())
    if (s == serial) return window;
  return nullptr;
}

// Windows the system owns are deleted only once no message is being
// handled and no pump runs on the thread: a procedure that destroys its own
// window still returns through code that holds the window.
thread_local int activity = 0;
std::vector<cWindow*>* windowsDead = nullptr;

// Deleting a window can bury its children in turn. The swap keeps the list being walked out of
// their reach, and the outer loop goes on until no new ones have come.
void graveyardFlush() {
  while (windowsDead && !windowsDead->empty()) {
    std::vector<cWindow*> dead;
    dead.swap(*windowsDead);
    for (cWindow* window : dead) delete window;
  }
}

// Both lists are made on first use and go when the module unloads (or the
// program ends) with nothing left in them. A window that a static object
// holds may still end after that: its list is then made anew.
struct tListsRelease {
  ~tListsRelease() {
    {
      std::lock_guard lock(registryMutex);
      if (windowsAlive && windowsAlive->empty()) {
        delete windowsAlive;
        windowsAlive = nullptr;
      }
    }
    if (windowsDead && windowsDead->empty()) {
      delete windowsDead;
      windowsDead = nullptr;
    }
  }
} listsRelease;

// Counts as activity for its scope; the outermost one to end on the thread deletes the buried
// windows. cBusy and makerEnter with makerLeave move the same count.
class cActive {
 public:
  cActive() noexcept { ++activity; }
  ~cActive() {
    if (--activity == 0) graveyardFlush();
  }
  cActive(const cActive&) = delete;
  cActive& operator=(const cActive&) = delete;
};

}  // namespace

cWindow::cBusy::cBusy() noexcept { ++activity; }
cWindow::cBusy::~cBusy() {
  if (--activity == 0) graveyardFlush();
}

void cWindow::makerEnter() const { ++activity; }
void cWindow::makerLeave() const {
  if (--activity == 0) graveyardFlush();
}
// Only queues the window. The deletion comes when the activity count next falls to zero, so a
// caller needs some activity open or the window waits for the next one.
void cWindow::makerBury() {
  if (!windowsDead) windowsDead = new std::vector<cWindow*>;
  windowsDead->push_back(this);
}

namespace {

cWindow* focusedWindow = nullptr;
bool tracking = false;
tMenuPicker& menuPicker() {
  static tMenuPicker picker;
  return picker;
}
Display* topLevelDisplay = nullptr;

struct tClass {
  std::string name;
  cWindow::tProcedure procedure;
};
// Made on first use, so the built-in classes are there for a registration that runs during static
// initialisation.
std::vector<tClass>& classes() {
  static std::vector<tClass> list{{"Static", &cWindow::procedureStatic}, {"BUTTON", &cWindow::procedureButton}};
  return list;
}
// Names compare without regard to case: "button" finds "BUTTON". The pointer goes into the vector,
// so it holds only until the next class is registered.
const tClass* classFind(const char* name) {
  if (!name) return nullptr;
  for (const tClass& c : classes())
    if (strcasecmp(c.name.c_str(), name) == 0) return &c;
  return nullptr;
}

cWindowMessage message(eWindowMessageKind kind, uintptr_t wParam = 0, int32_t x = 0, int32_t y = 0) {
  cWindowMessage m;
  m.kind = kind;
  m.wParam = wParam;
  m.x = x;
  m.y = y;
  return m;
}

}  // namespace

// --- the window ----------------------------------------------------------------------

cWindow::cWindow() : serial_(nextSerial.fetch_add(1)) {
  std::lock_guard lock(registryMutex);
  registry().emplace_back(serial_, this);
}

cWindow::~cWindow() {
  // Runs before the lock is taken: it may delete buried windows, whose destructors lock the same
  // mutex, and a std::mutex cannot be locked twice by one thread.
  release();
  std::lock_guard lock(registryMutex);
  std::erase_if(registry(), [this](const auto& entry) { return entry.second == this; });
}

void cWindow::release() {
  // Keeps children buried below from being deleted until the links to them are cleared.
  cActive active;
  // A copy, because each child takes itself out of children_ as it is destroyed.
  const std::vector<cWindow*> children = children_;
  for (cWindow* child : children) child->destroy();
  children_.clear();
  if (parent_) std::erase(parent_->children_, this);
  parent_ = nullptr;
  if (focusedWindow == this) focusedWindow = nullptr;
  hasFocus_ = false;
  timers_.clear();
  posted_.clear();
}

// Close ends the window only because this procedure does so; a window's own procedure can keep it
// open by not passing Close on.
intptr_t cWindow::procedureDefault(cWindow& window, const cWindowMessage& message) {
  switch (message.kind) {
    case eWindowMessageKind::Close:
      window.destroy();
      return 0;
    case eWindowMessageKind::Paint:
      window.validate();
      return 0;
    default:
      return 0;
  }
}

intptr_t cWindow::procedureStatic(cWindow& window, const cWindowMessage& message) {
  if (message.kind == eWindowMessageKind::Paint) {
    window.validate();
    window.nativeControlDraw();
    return 0;
  }
  return procedureDefault(window, message);
}

intptr_t cWindow::procedureButton(cWindow& window, const cWindowMessage& message) {
  if (message.kind == eWindowMessageKind::LButtonUp) {
    // A click is a release over the button.
    const tWindowRect client = window.clientRect();
    // The right and bottom edges lie outside: with a client area of 80 by 20, a release at (79,
    // 19) clicks and one at (80, 19) does not.
    if (message.x >= 0 && message.y >= 0 && message.x < client.right && message.y < client.bottom && window.parent()) {
      cWindowMessage command;
      command.kind = eWindowMessageKind::Command;
      // The notification goes in the high part and the button's id in the low 16 bits, so ids that
      // differ only above bit 15 look the same to the parent.
      command.wParam = (uintptr_t(kButtonClicked) << 16) | (window.id() & 0xFFFF);
      // Sent, not posted: the parent has handled the click before this procedure returns.
      window.parent()->send(command);
    }
    return 0;
  }
  return procedureStatic(window, message);
}

cWindow::tProcedure cWindow::procedureSet(tProcedure procedure) noexcept {
  tProcedure previous = procedure_;
  // Null becomes the default procedure, so dispatch can call procedure_ without a test.
  procedure_ = procedure ? procedure : &procedureDefault;
  return previous;
}

// Every message to the window's procedure passes here. A destroyed window hears nothing more, but
// one that is only being destroyed still does, which is how Destroy reaches it.
intptr_t cWindow::dispatch(const cWindowMessage& message) {
  if (destroyed_) return 0;
  cHeld held(*this);
  return procedure_(*this, message);
}

intptr_t cWindow::send(eWindowMessageKind kind, uintptr_t wParam) { return dispatch(message(kind, wParam)); }

bool cWindow::post(const cWindowMessage& message) {
  // Refused already while the window is being destroyed, since destroyInner has emptied the queue
  // and nothing would deliver the message.
  if (destroyed_ || destroying_) return false;
  posted_.push_back(message);
  return true;
}

bool cWindow::post(eWindowMessageKind kind, uintptr_t wParam) { return post(message(kind, wParam)); }

void cWindow::screenFromClient(int32_t& x, int32_t& y) const {
  int32_t ox = 0, oy = 0;
  // The screen's origin in client coordinates is the negated client origin: for a client area at
  // (100, 50), ox is -100, so client x 10 becomes screen x 110.
  clientFromScreen(ox, oy);
  x -= ox;
  y -= oy;
}

// Delivers posted messages first, then erase and paint, then timers, and returns how many messages
// it handed over. Any of them may destroy the window, so destroyed_ is tested again before each
// further step.
int cWindow::pumpOwn() {
  cHeld held(*this);
  int count = 0;
  // Messages posted while these are handled wait for the next pump, so a
  // procedure that posts on every message cannot keep this going for ever.
  for (size_t n = posted_.size(); n > 0 && !posted_.empty() && !destroyed_; --n) {
    // Taken off the queue before it is handled, because its procedure may post more or clear the
    // queue.
    const cWindowMessage m = std::move(posted_.front());
    posted_.pop_front();
    dispatch(m);
    ++count;
  }
  // A hidden window keeps its invalid mark and is painted once it is shown.
  if (invalid_ && visible_ && !destroyed_) {
    if (erase_) {
      erase_ = false;
      send(eWindowMessageKind::EraseBackground);
      ++count;
    }
    // Tested again, as the erase message may have validated or destroyed the window.
    if (invalid_ && !destroyed_) {
      // Cleared before the message, so that an invalidate made while painting stands and brings
      // another paint at the next pump.
      invalid_ = false;
      send(eWindowMessageKind::Paint);
      ++count;
    }
  }
  if (!timers_.empty() && !destroyed_) {
    const uint64_t now = clockNanoseconds();
    // The due ids are gathered first, because a timer's message may set or kill timers and so
    // change the list under the loop.
    std::vector<uintptr_t> due;
    for (tTimer& timer : timers_) {
      if (timer.dueNs > now) continue;
      // A late timer fires once, not once per period missed.
      timer.dueNs = now + timer.periodNs;
      due.push_back(timer.id);
    }
    for (uintptr_t id : due) {
      if (destroyed_) break;
      // A timer killed by an earlier one's message does not fire.
      if (std::none_of(timers_.begin(), timers_.end(), [id](const tTimer& t) { return t.id == id; })) continue;
      send(eWindowMessageKind::Timer, id);
      ++count;
    }
  }
  return count;
}

// Nanoseconds until the earliest timer: 0 when one is overdue, UINT64_MAX when there is none.
// Timers due in 5 ms and 20 ms give 5000000.
uint64_t cWindow::timerWait() const {
  if (timers_.empty() || destroyed_) return UINT64_MAX;
  const uint64_t now = clockNanoseconds();
  uint64_t wait = UINT64_MAX;
  for (const tTimer& timer : timers_) wait = std::min(wait, timer.dueNs > now ? timer.dueNs - now : 0);
  return wait;
}

// Returns whether the window was visible before. ShowWindow goes out while visible_ still has its
// old value, and its handler may destroy the window, hence the second test.
bool cWindow::show(bool visible) {
  const bool was = visible_;
  if (destroyed_ || was == visible) return was;
  cHeld held(*this);
  send(eWindowMessageKind::ShowWindow, visible ? 1 : 0);
  if (destroyed_) return was;
  visible_ = visible;
  nativeShow(visible);
  if (visible) invalidate(true);
  return was;
}

bool cWindow::move(int32_t x, int32_t y, int32_t width, int32_t height, bool repaint) {
  if (destroyed_) return false;
  cHeld held(*this);
  const tWindowRect old = placement_;
  width = std::max(width, 0);
  height = std::max(height, 0);
  // The edges are added in 64 bits and stop at INT32_MAX: x 2147483000 with width 1000 gives a
  // right edge of 2147483647 instead of wrapping to a negative one.
  placement_ = {x, y, int32_t(std::min<int64_t>(int64_t(x) + width, INT32_MAX)),
                int32_t(std::min<int64_t>(int64_t(y) + height, INT32_MAX))};
  nativeMove();
  // The new placement is stored by now, so a handler that asks sees it; Move and Size go out only
  // for what really changed.
  if (old.left != placement_.left || old.top != placement_.top) {
    send(message(eWindowMessageKind::Move, 0, placement_.left, placement_.top));
  }
  if (!destroyed_ && (old.width() != placement_.width() || old.height() != placement_.height())) {
    send(message(eWindowMessageKind::Size, minimized_ ? kSizeMinimized : kSizeRestored, placement_.width(),
                 placement_.height()));
  }
  if (repaint) invalidate(true);
  return !destroyed_;
}

// Takes over a placement that came about elsewhere, so it makes no native move. A rectangle equal
// to the stored one sends nothing, which keeps a move() that is reported back from being announced
// twice.
void cWindow::placementChanged(int32_t x, int32_t y, int32_t width, int32_t height) {
  const tWindowRect now{x, y, x + width, y + height};
  if (now == placement_ || destroyed_) return;
  cHeld held(*this);
  const tWindowRect old = placement_;
  placement_ = now;
  if (old.left != x || old.top != y) send(message(eWindowMessageKind::Move, 0, x, y));
  if (!destroyed_ && (old.width() != width || old.height() != height))
    send(message(eWindowMessageKind::Size, minimized_ ? kSizeMinimized : kSizeRestored, width, height));
}

// Minimizing reports a size of 0 by 0 but leaves placement_ alone, so restoring can report the
// former size.
void cWindow::minimizeSet(bool minimized) {
  if (destroyed_ || minimized_ == minimized) return;
  minimized_ = minimized;
  if (minimized)
    send(message(eWindowMessageKind::Size, kSizeMinimized, 0, 0));
  else
    send(message(eWindowMessageKind::Size, kSizeRestored, placement_.width(), placement_.height()));
}

void cWindow::destroy() {
  if (destroying_ || destroyed_) return;
  cHeld held(*this);
  destroyInner();
}

// Ends the window and, by recursion, those below it. destroying_ is set first, so a Destroy
// handler that calls destroy() again returns at once.
void cWindow::destroyInner() {
  if (destroying_ || destroyed_) return;
  destroying_ = true;
  timers_.clear();
  posted_.clear();
  // Walks up from the focused window, so focus held by a descendant is dropped too. No KillFocus
  // is sent for it.
  for (cWindow* w = focusedWindow; w; w = w->parent_) {
    if (w == this) {
      focusedWindow->hasFocus_ = false;
      focusedWindow = nullptr;
      break;
    }
  }
  // The window hears of its end first, then its children, which go with it.
  dispatch(message(eWindowMessageKind::Destroy));
  // Set only after Destroy was delivered, as dispatch drops messages once it is set; what the
  // children send up while they end is therefore ignored.
  destroyed_ = true;
  // A copy, because each child erases itself from children_.
  const std::vector<cWindow*> children = children_;
  for (cWindow* child : children) child->destroyInner();
  children_.clear();
  // Whoever draws into it lets go while the native window still stands.
  if (const tWindowDrawable* record = drawable()) drawableGone(*record);
  nativeDestroy();
  invalid_ = erase_ = false;
  visible_ = false;
  if (parent_) std::erase(parent_->children_, this);
  parent_ = nullptr;
  // Last, when the window is out of its parent's list. A window that the system does not own is
  // left for its holder to delete.
  if (systemOwned_) makerBury();
}

void cWindow::textSet(const std::string& text) {
  text_ = text;
  nativeText();
  invalidate(true);
}

intptr_t cWindow::userValueSet(intptr_t value) noexcept {
  const intptr_t previous = userValue_;
  userValue_ = value;
  return previous;
}

void cWindow::invalidate(bool erase) {
  if (destroyed_) return;
  invalid_ = true;
  // A wish to erase sticks: invalidate(true) followed by invalidate(false) still erases before the
  // next paint.
  erase_ = erase_ || erase;
}

void cWindow::timerSet(uintptr_t id, uint32_t periodMs) {
  if (destroyed_ || destroying_) return;
  // A period of 0 counts as 1 ms, that is 1000000 ns, so that a timer cannot be due again at the
  // moment it fires.
  const uint64_t period = std::max<uint64_t>(periodMs, 1) * kNsPerMs;
  const uint64_t due = clockNanoseconds() + period;
  // Setting an id that is already running restarts it with the new period, so an id has one timer
  // at most.
  for (tTimer& timer : timers_) {
    if (timer.id == id) {
      timer.periodNs = period;
      timer.dueNs = due;
      return;
    }
  }
  timers_.push_back({id, period, due});
}

bool cWindow::timerKill(uintptr_t id) {
  return std::erase_if(timers_, [id](const tTimer& timer) { return timer.id == id; }) > 0;
}

// Returns the window that had the focus before. Where nativeFocus takes the request, the messages
// are left to focusNoted; otherwise they are sent here, KillFocus to the old window first.
cWindow* cWindow::focus() {
  cWindow* old = focusedWindow;
  if (destroyed_) return old;
  cHeld held(*this);
  // The windowing system tells when the focus has come.
  if (nativeFocus() || old == this) return old;
  focusedWindow = this;
  if (old && old->hasFocus_) {
    old->hasFocus_ = false;
    old->send(eWindowMessageKind::KillFocus);
  }
  // The KillFocus handler may have moved the focus on or destroyed this window; SetFocus goes out
  // only if neither happened.
  if (focusedWindow == this && !hasFocus_ && !destroyed_) {
    hasFocus_ = true;
    send(eWindowMessageKind::SetFocus);
  }
  return old;
}

cWindow* cWindow::focused() noexcept { return focusedWindow; }

void cWindow::focusNoted(bool in) {
  // A notice that repeats the known state sends nothing, so each change gives one message.
  if (destroyed_ || hasFocus_ == in) return;
  cHeld held(*this);
  hasFocus_ = in;
  if (in)
    focusedWindow = this;
  else if (focusedWindow == this)
    focusedWindow = nullptr;
  send(in ? eWindowMessageKind::SetFocus : eWindowMessageKind::KillFocus);
}

void cWindow::cursorSet(eCursor cursor) {
  cursor_ = cursor;
  nativeCursor();
}

uint32_t cWindow::menuTrack(const cMenu& menu, int32_t x, int32_t y) {
  // One menu at a time for all windows: a second call from a message handled during the first
  // returns 0.
  if (destroyed_ || tracking) return 0;
  cHeld held(*this);
  tracking = true;
  send(eWindowMessageKind::EnterMenuLoop);
  uint32_t id = destroyed_ ? 0 : makerMenuPick(menu, x, y);
  send(eWindowMessageKind::ExitMenuLoop);
  // Cleared after ExitMenuLoop, so that its handler cannot open another menu from within.
  tracking = false;
  // Only a live, enabled command item can be chosen.
  const cMenu::tItem* item = id ? menu.find(id) : nullptr;
  if (!item || item->separator || item->disabled || item->submenu) id = 0;
  // Posted, so the command arrives at a later pump, after this call has returned. The message
  // carries the low 16 bits only: id 65541 is posted as 5 but returned whole.
  if (id) post(eWindowMessageKind::Command, id & 0xFFFF);
  return id;
}

bool cWindow::menuTracking() noexcept { return tracking; }

uint32_t cWindow::nativeMenuTrack(const cMenu&, int32_t, int32_t) { return 0; }

uint32_t cWindow::makerMenuPick(const cMenu& menu, int32_t x, int32_t y) {
  // An installed picker takes the place of the native menu entirely.
  return menuPicker() ? menuPicker()(menu, x, y) : nativeMenuTrack(menu, x, y);
}

// --- classes, creation and the pump ------------------------------------------------

bool windowClassRegister(const char* name, cWindow::tProcedure procedure) {
  // Names are unique without regard to case, so a built-in class cannot be registered over.
  if (!name || !*name || classFind(name)) return false;
  classes().push_back({name, procedure ? procedure : &cWindow::procedureDefault});
  return true;
}

void windowDisplaySet(Display* display) noexcept { topLevelDisplay = display; }
Display* windowDisplay() noexcept { return topLevelDisplay; }

// Returns null for an unknown class, for a parent that is ending, for a child style without a
// parent, or when a handler destroys the window on the way. The messages go out in the order
// Create, Size, Move, ShowWindow.
cWindow* windowCreate(const tWindowCreate& create) {
  const tClass* windowClass = classFind(create.className);
  if (!windowClass) return nullptr;
  cWindow* parent = create.parent;
  if (parent && (parent->destroyed() || parent->destroying_)) return nullptr;
  if ((create.style & kStyleChild) && !parent) return nullptr;

  // Keeps a window destroyed by one of its first messages from being deleted before the last test
  // of destroyed() below.
  cActive active;
  cWindow* window = nullptr;
  if (parent) {
    window = parent->childMake(create);
  } else if (topLevelDisplay) {
    window = cWindowX11::create(topLevelDisplay, nullptr, 0, create.x, create.y, create.width, create.height,
                                create.text)
                 .release();
  } else {
    window = new cWindowHeadless(create.width, create.height);
  }
  if (!window) return nullptr;
  cWindow::cHeld held(*window);
  // From here destroyInner buries the window for deletion, so the caller must not delete it.
  window->systemOwned_ = true;
  window->className_ = windowClass->name;
  window->text_ = create.text ? create.text : "";
  window->style_ = create.style;
  window->id_ = create.id;
  window->placement_ = {create.x, create.y, create.x + std::max(create.width, 0),
                        create.y + std::max(create.height, 0)};
  window->nativeMove();
  if (parent) {
    window->parent_ = parent;
    parent->children_.push_back(window);
  }
  window->nativeCreated();
  // Installed last, so that Create is the first message the class's procedure hears.
  window->procedure_ = windowClass->procedure;

  cWindowMessage created = message(eWindowMessageKind::Create);
  created.data = create.parameter;
  // An answer of -1 to Create refuses the window.
  if (window->dispatch(created) == -1) {
    window->destroy();
    return nullptr;
  }
  window->send(message(eWindowMessageKind::Size, kSizeRestored, window->placement_.width(),
                       window->placement_.height()));
  window->send(message(eWindowMessageKind::Move, 0, window->placement_.left, window->placement_.top));
  if ((create.style & kStyleVisible) && !window->destroyed()) window->show(true);
  return window->destroyed() ? nullptr : window;
}

namespace {

// What a wait for the windows' next message watches: nanoseconds until a
// timer is due or a paint waits (0: one does now; UINT64_MAX: none), and
// the windowing systems' connections.
struct tWaitPlan {
  uint64_t ns = UINT64_MAX;
  std::vector<int> connections;
};

void waitPlanAdd(tWaitPlan& plan, uint64_t timerNs, bool paintWaiting, int fd) {
  // A waiting paint counts as due now, whatever the timers say.
  plan.ns = std::min(plan.ns, paintWaiting ? 0 : timerNs);
  // Windows can share a connection, which is watched once; a negative descriptor means there is
  // none.
  if (fd >= 0 && std::find(plan.connections.begin(), plan.connections.end(), fd) == plan.connections.end())
    plan.connections.push_back(fd);
}

// Waits up to `ns` nanoseconds for input on the plan's connections, or
// lets the clock run on when there are none (a virtual clock moves at once).
void waitFor(const tWaitPlan& plan, uint64_t ns) {
  // Rounded up, 1200000 ns to 2 ms, so that a wait does not end just short of the timer and have
  // the caller spin.
  const int ms = int(std::min<uint64_t>((ns + kNsPerMs - 1) / kNsPerMs, INT_MAX));
  if (plan.connections.empty())
    sleepMs(ms);
  else
    // Now and then the windows look again: input that a window's pump
    // read into its connection's queue for another window wakes no poll.
    cWindowX11::connectionsWait(plan.connections, std::min(ms, 50));
}

// A snapshot, so the lock is free while windows are pumped: their handlers may create or end
// windows, which locks it again. Windows made meanwhile wait for the next pass.
std::vector<uint64_t> serialsAlive() {
  std::lock_guard lock(registryMutex);
  std::vector<uint64_t> serials;
  for (const auto& entry : registry()) serials.push_back(entry.first);
  return serials;
}

}  // namespace

// Goes over the windows until a pass handles something or the timeout is over, and returns that
// pass's count. With a timeout of 0 or less it makes one pass and does not wait.
int windowsPump(int timeoutMs) {
  cActive active;
  const uint64_t deadline = clockNanoseconds() + uint64_t(std::max(timeoutMs, 0)) * kNsPerMs;
  for (;;) {
    int count = 0;
    tWaitPlan plan;
    for (uint64_t serial : serialsAlive()) {
      cWindow* window = windowFind(serial);
      if (!window || window->destroyed()) continue;
      count += window->pump(0);
      // The window may be gone now.
      window = windowFind(serial);
      if (!window || window->destroyed()) continue;
      waitPlanAdd(plan, window->timerWait(), window->invalid() && window->visible(), window->connectionFd());
    }
    if (count > 0 || timeoutMs <= 0) return count;
    const uint64_t now = clockNanoseconds();
    if (now >= deadline) return 0;
    // Sleeps no longer than to the next timer, so that one falling due within the timeout is still
    // handled by this call.
    const uint64_t wait = std::min(plan.ns, deadline - now);
    if (wait > 0) waitFor(plan, wait);
  }
}

// Waits without handling any message, and may return before the timeout with nothing to do, so
// callers pump and look again.
void windowsWait(int timeoutMs) {
  tWaitPlan plan;
  for (uint64_t serial : serialsAlive()) {
    const cWindow* window = windowFind(serial);
    if (window && !window->destroyed())
      waitPlanAdd(plan, window->timerWait(), window->invalid() && window->visible(), window->connectionFd());
  }
  const uint64_t wait = timeoutMs < 0 ? plan.ns : std::min(plan.ns, uint64_t(timeoutMs) * kNsPerMs);
  if (wait == UINT64_MAX && plan.connections.empty()) return;  // nothing could ever come
  if (wait > 0) waitFor(plan, wait);
}

// --- menus ---------------------------------------------------------------------------

void cMenu::append(uint32_t id, const std::string& text, bool checked) {
  tItem item;
  item.id = id;
  item.text = text;
  item.checked = checked;
  items_.push_back(std::move(item));
}

void cMenu::separatorAppend(uint32_t id) {
  tItem item;
  item.id = id;
  item.separator = true;
  items_.push_back(std::move(item));
}

void cMenu::popupAppend(const std::string& text, std::shared_ptr<cMenu> submenu) {
  tItem item;
  item.text = text;
  // Decided now, before the pointer is moved away: a submenu must be filled before it is appended,
  // or its entry stays disabled.
  item.disabled = !submenu || submenu->items().empty();
  item.submenu = std::move(submenu);
  items_.push_back(std::move(item));
}

// Searches submenus in place, depth first, and the first match wins when an id occurs twice.
// Separators and the entries that open submenus are never returned; disabled items are, so callers
// check for them.
const cMenu::tItem* cMenu::find(uint32_t id) const {
  for (const tItem& item : items_) {
    if (item.submenu) {
      if (const tItem* inner = item.submenu->find(id)) return inner;
    } else if (!item.separator && item.id == id) {
      return &item;
    }
  }
  return nullptr;
}

// An empty picker brings the native menu back.
void menuPickerSet(tMenuPicker picker) { menuPicker() = std::move(picker); }

}  // namespace Tarnwick::Platform
