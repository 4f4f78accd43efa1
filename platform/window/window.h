// Windows and their messages, independent of the windowing system.
//
// A window hands every message it gets to its current window procedure. A
// procedure is replaced with procedureSet(), which returns the one it
// replaced, so a hook can see every message first and then pass it on to the
// procedure it displaced (subclassing). Backends: a headless window fed with
// scripted messages, and an X11 window.
//
// Windows made by windowCreate() behave as the engine and its host expect of
// a desktop's windows: they belong to a class that gives their procedure,
// have a parent and children, a position in the parent's client area, a
// visibility, a text, a per-window user value, timers, an invalid region
// that leads to a paint, and the keyboard focus. Showing, moving, sizing,
// closing and destroying deliver the messages a desktop delivers for them.
// A window made this way belongs to the window system: destroy() ends it,
// and the object goes once no message is being handled any more. Windows
// constructed directly (tests, the GL layer) belong to their owner.
//
// Every call is made on the thread that runs the windows (the host's
// user-interface thread); messages are handed out by windowsPump() there.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/drawable.h"

namespace Tarnwick::Platform {

// Message numbers, as a Windows host numbers them.
enum class eWindowMessageKind : uint32_t {
  Create = 0x0001,           // WM_CREATE: `data` is the creation parameter
  Destroy = 0x0002,          // WM_DESTROY
  Move = 0x0003,             // WM_MOVE: `x`, `y` the client area's new place in the parent
  Size = 0x0005,             // WM_SIZE: `wParam` a size type, `x` x `y` the new client size
  Activate = 0x0006,         // WM_ACTIVATE: `wParam` an activation state
  SetFocus = 0x0007,         // WM_SETFOCUS: the window got the keyboard focus
  KillFocus = 0x0008,        // WM_KILLFOCUS: and lost it
  Paint = 0x000F,            // WM_PAINT: the window's invalid region is to be drawn
  Close = 0x0010,            // WM_CLOSE: the user or the program asked to close the window
  EraseBackground = 0x0014,  // WM_ERASEBKGND: before a paint that asked for erasing
  ShowWindow = 0x0018,       // WM_SHOWWINDOW: `wParam` 1 shown, 0 hidden
  SetCursor = 0x0020,        // WM_SETCURSOR: the pointer moved over the window
  KeyDown = 0x0100,          // a plain key press; `repeat` when the key was already down
  KeyUp = 0x0101,
  SysKeyDown = 0x0104,       // Alt, keys pressed while Alt is held, and F10
  SysKeyUp = 0x0105,
  Command = 0x0111,          // WM_COMMAND: `wParam` low word the id, high word the notification
  Timer = 0x0113,            // WM_TIMER: `wParam` the timer's id
  MouseMove = 0x0200,
  LButtonDown = 0x0201,
  LButtonUp = 0x0202,
  RButtonDown = 0x0204,
  RButtonUp = 0x0205,
  MButtonDown = 0x0207,
  MButtonUp = 0x0208,
  MouseWheel = 0x020A,       // `wheel` steps of 120, positive away from the user
  EnterMenuLoop = 0x0211,    // WM_ENTERMENULOOP: a popup menu of the window starts its own loop
  ExitMenuLoop = 0x0212,     // WM_EXITMENULOOP: and has ended it
  DropFiles = 0x0233,        // `files`: full local paths, in the order they were dropped
  User = 0x0400,             // WM_USER: the first number free for a program's own messages
};

// Size types of Size messages (SIZE_RESTORED ...).
enum : uintptr_t { kSizeRestored = 0, kSizeMinimized = 1, kSizeMaximized = 2 };
// Activation states of Activate messages (WA_INACTIVE ...).
enum : uintptr_t { kActivateInactive = 0, kActivateActive = 1, kActivateClick = 2 };
// The notification of a button's Command to its parent (BN_CLICKED).
constexpr uint16_t kButtonClicked = 0;

// Window styles, with a Windows host's values.
enum eWindowStyle : uint32_t {
  kStyleChild = 0x40000000u,          // WS_CHILD: lives in the parent's client area
  kStyleVisible = 0x10000000u,        // WS_VISIBLE: shown when made
  kStyleClipSiblings = 0x04000000u,   // WS_CLIPSIBLINGS
  kStyleClipChildren = 0x02000000u,   // WS_CLIPCHILDREN
  kStyleBorder = 0x00800000u,         // WS_BORDER: a one-pixel frame
  kStyleOverlappedWindow = 0x00CF0000u,  // WS_OVERLAPPEDWINDOW: a top-level frame with a title
  kStyleCenter = 0x00000001u,         // SS_CENTER: a "Static" window centres its text
};

// One message. Positions are client coordinates of the window receiving it
// (also for the wheel), signed: a drag past the left or top edge goes
// negative.
struct cWindowMessage {
  eWindowMessageKind kind = eWindowMessageKind::MouseMove;
  uintptr_t wParam = 0;     // as a Windows host gives it, for the messages that say so above
  uint32_t virtualKey = 0;  // the engine's virtual-key code (Windows numbering)
  bool repeat = false;      // KeyDown only: the key was down before (auto-repeat)
  int32_t x = 0;
  int32_t y = 0;
  int32_t wheel = 0;
  void* data = nullptr;     // Create only
  std::vector<std::string> files;
};

// A client rectangle or a window's place: left, top, right, bottom.
struct tWindowRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t width() const noexcept { return right - left; }
  int32_t height() const noexcept { return bottom - top; }
  bool operator==(const tWindowRect&) const = default;
};

class cMenu;
struct tWindowCreate;

class cWindow {
 public:
  using tProcedure = intptr_t (*)(cWindow& window, const cWindowMessage& message);

  cWindow();
  virtual ~cWindow();
  cWindow(const cWindow&) = delete;
  cWindow& operator=(const cWindow&) = delete;

  // What every window does with a message its procedure passes on: a close
  // destroys the window, a paint validates it; anything else is 0.
  static intptr_t procedureDefault(cWindow& window, const cWindowMessage& message);
  // The procedures of the built-in classes "Static" and "BUTTON".
  static intptr_t procedureStatic(cWindow& window, const cWindowMessage& message);
  static intptr_t procedureButton(cWindow& window, const cWindowMessage& message);

  tProcedure procedure() const noexcept { return procedure_; }
  // Installs a procedure (null means the default) and returns the previous
  // one, which the new procedure should call for whatever it passes on.
  tProcedure procedureSet(tProcedure procedure) noexcept;
  // Runs the current procedure on a message; returns its result. A
  // destroyed window handles nothing and answers 0.
  intptr_t dispatch(const cWindowMessage& message);
  // Dispatches a message at once (SendMessage).
  intptr_t send(const cWindowMessage& message) { return dispatch(message); }
  intptr_t send(eWindowMessageKind kind, uintptr_t wParam = 0);
  // Queues a message for the next pump (PostMessage); false once the window
  // is destroyed.
  bool post(const cWindowMessage& message);
  bool post(eWindowMessageKind kind, uintptr_t wParam = 0);

  // Whether files dropped on the window are delivered as DropFiles.
  virtual void dropAcceptSet(bool accept) { dropAccept_ = accept; }
  bool dropAccept() const noexcept { return dropAccept_; }

  // Delivers this window's waiting messages (posted ones, the windowing
  // system's, due timers, a paint), after waiting up to timeoutMs
  // milliseconds for the first (0: only those already there). Returns how
  // many were dispatched.
  virtual int pump(int timeoutMs) = 0;
  // The windowing system's handle of the window, and of its top-level
  // ancestor (the window itself when it has no parent).
  virtual uintptr_t nativeHandle() const = 0;
  virtual uintptr_t rootHandle() const { return nativeHandle(); }
  // What GL draws into on this window; lives as long as the window.
  virtual const tWindowDrawable* drawable() const = 0;
  // Turns a position on the screen into client coordinates of the window.
  virtual void clientFromScreen(int32_t& x, int32_t& y) const = 0;
  // And client coordinates into a position on the screen.
  virtual void screenFromClient(int32_t& x, int32_t& y) const;
  // The window's pixels as B8G8R8A8, top row first, `width` * 4 bytes a
  // row; false when they cannot be read.
  virtual bool pixelsRead(std::vector<uint8_t>& pixels, int32_t& width, int32_t& height) const = 0;
  // Keeps the window's contents off screen from now on, so that pixelsRead
  // gives them even where other windows cover it; false when the windowing
  // system cannot. Call it before the window is drawn.
  virtual bool contentsKeep() { return true; }

  // --- the desktop's window operations ---------------------------------------------

  cWindow* parent() const noexcept { return parent_; }
  const std::vector<cWindow*>& children() const noexcept { return children_; }
  const std::string& className() const noexcept { return className_; }
  uint32_t style() const noexcept { return style_; }
  // The child id given at creation (a button's command id).
  uint32_t id() const noexcept { return id_; }
  bool destroyed() const noexcept { return destroyed_; }

  // Shows or hides the window; a change delivers ShowWindow. Returns whether
  // it was visible before (ShowWindow).
  bool show(bool visible);
  bool visible() const noexcept { return visible_; }
  // Places the window at (x, y) of the parent's client area (of the screen
  // for a top-level window) with a client area of width x height; a change
  // of place delivers Move, a change of size Size (MoveWindow). With
  // `repaint` the window is invalidated. Negative sizes count as 0.
  bool move(int32_t x, int32_t y, int32_t width, int32_t height, bool repaint = true);
  // Where the window is: its place in the parent's client area, and its
  // client rectangle (0, 0, width, height).
  tWindowRect placement() const noexcept { return placement_; }
  tWindowRect clientRect() const noexcept { return {0, 0, placement_.width(), placement_.height()}; }
  // Minimizes (true) or restores the window; Size tells which.
  void minimizeSet(bool minimized);
  bool minimized() const noexcept { return minimized_; }

  // Ends the window (DestroyWindow): Destroy goes to it and then to each of
  // its children, which end with it; it handles no message afterwards.
  void destroy();

  // The window's text: a title, a label's text, a button's caption.
  const std::string& text() const noexcept { return text_; }
  void textSet(const std::string& text);
  // A value the window keeps for its program (GWLP_USERDATA); 0 at first.
  intptr_t userValue() const noexcept { return userValue_; }
  intptr_t userValueSet(intptr_t value) noexcept;

  // Marks the client area for painting (InvalidateRect over all of it);
  // the next pump delivers EraseBackground when `erase` was asked, then
  // Paint, unless the window was validated in between.
  void invalidate(bool erase = false);
  // Clears the pending paint (ValidateRect).
  void validate() noexcept { invalid_ = erase_ = false; }
  bool invalid() const noexcept { return invalid_; }

  // Starts (or restarts) timer `id`: Timer arrives every periodMs
  // milliseconds of the platform clock, once per pump at most.
  void timerSet(uintptr_t id, uint32_t periodMs);
  // Stops timer `id`; false when it did not run.
  bool timerKill(uintptr_t id);

  // Gives the window the keyboard focus (SetFocus): KillFocus goes to the
  // window that had it, then SetFocus to this one. Returns the window that
  // had the focus. On a windowing system that moves the focus itself (X11)
  // this asks it to, and the two messages come when it has.
  cWindow* focus();
  // The window with the keyboard focus on this thread, or null.
  static cWindow* focused() noexcept;
  // Whether the window has the keyboard focus: between its SetFocus and
  // its KillFocus.
  bool hasFocus() const noexcept { return hasFocus_; }

  // The pointer's shape over the window.
  enum class eCursor : uint8_t { Arrow, Parent };  // the arrow, or the parent's cursor
  void cursorSet(eCursor cursor);
  eCursor cursor() const noexcept { return cursor_; }

  // Shows `menu` at (x, y) of the screen until the user picks an item or
  // dismisses it, or the window is destroyed (TrackPopupMenu); a picked
  // item reaches this window as a Command with its id, which is also
  // returned. 0 when nothing was picked. The window gets EnterMenuLoop
  // first and ExitMenuLoop last. Meanwhile the menu's loop hands out every
  // other message as windowsPump() does: timers fire, windows paint, other
  // windows hear of their input, a window may be closed.
  uint32_t menuTrack(const cMenu& menu, int32_t x, int32_t y);
  // Whether a popup menu is being tracked right now.
  static bool menuTracking() noexcept;

 protected:
  // The windowing system's side of the operations above; the neutral state
  // is already updated when they run.
  virtual void nativeShow(bool) {}
  virtual void nativeMove() {}
  virtual void nativeText() {}
  // Asks the windowing system for the focus; true when it moves the focus
  // itself and tells of it through focusNoted(), false when focus() is to
  // move it at once.
  virtual bool nativeFocus() { return false; }
  virtual void nativeCursor() {}
  virtual void nativeDestroy() {}
  // The class, text and style are known: a title, a frame, colours.
  virtual void nativeCreated() {}
  // Draws a "Static" or "BUTTON" window's frame and text.
  virtual void nativeControlDraw() {}
  // The connection to wait on for the windowing system's events; -1 for
  // none.
  virtual int connectionFd() const { return -1; }
  // Shows the menu and tracks it; the chosen id or 0.
  virtual uint32_t nativeMenuTrack(const cMenu& menu, int32_t x, int32_t y);
  // Held while a backend works on the window outside dispatch(): a window
  // that a message destroys is not deleted before the outermost one ends.
  class cBusy {
   public:
    cBusy() noexcept;
    ~cBusy();
    cBusy(const cBusy&) = delete;
    cBusy& operator=(const cBusy&) = delete;
  };
  // The bookkeeping of the module whose code made the window: each module
  // that links this layer keeps its own, and these virtual calls reach the
  // maker's. So a window that code of another module works on (a control's
  // window in its container's, a container's window that a control destroys)
  // is deleted only once its maker handles no message of it any more, and a
  // menu shown on it is picked by the maker's picker.
  virtual void makerEnter() const;
  virtual void makerLeave() const;
  // Queues the destroyed window for deletion by its maker.
  virtual void makerBury();
  virtual uint32_t makerMenuPick(const cMenu& menu, int32_t x, int32_t y);
  // The window's maker is busy with it for a scope.
  class cHeld {
   public:
    explicit cHeld(const cWindow& window) noexcept : window_(window) { window_.makerEnter(); }
    ~cHeld() { window_.makerLeave(); }
    cHeld(const cHeld&) = delete;
    cHeld& operator=(const cHeld&) = delete;

   private:
    const cWindow& window_;
  };
  friend class cHeld;
  // The windowing system moved the focus to (true) or away from the
  // window: SetFocus or KillFocus, when that changes whether it has it.
  void focusNoted(bool in);
  // Whether the window was made by windowCreate().
  bool systemOwned() const noexcept { return systemOwned_; }
  // Delivers the window's posted messages, a paint and due timers; how
  // many.
  int pumpOwn();
  // Undoes the window's ties before the windowing system's side goes: its
  // children are destroyed, its parent and the focus let go of it. Every
  // backend's destructor calls it first.
  void release();
  // Nanoseconds of the platform clock until this window's next timer is
  // due (0: one is due now); UINT64_MAX without timers.
  uint64_t timerWait() const;
  // The windowing system changed the window's place (a window manager, an
  // expose): the neutral state follows and the messages go out.
  void placementChanged(int32_t x, int32_t y, int32_t width, int32_t height);
  // Sets the place without messages (a window made at that size).
  void placementStore(const tWindowRect& place) noexcept { placement_ = place; }
  // A child of this window on its windowing system; null when it cannot
  // be made.
  virtual cWindow* childMake(const tWindowCreate& create) = 0;
  friend cWindow* windowCreate(const tWindowCreate& create);
  friend int windowsPump(int timeoutMs);
  friend void windowsWait(int timeoutMs);
  bool systemOwned_ = false;

 private:
  struct tTimer {
    uintptr_t id;
    uint64_t periodNs;
    uint64_t dueNs;
  };
  void destroyInner();

  tProcedure procedure_ = &procedureDefault;
  bool dropAccept_ = false;
  cWindow* parent_ = nullptr;
  std::vector<cWindow*> children_;
  std::string className_;
  std::string text_;
  uint32_t style_ = 0;
  uint32_t id_ = 0;
  tWindowRect placement_;
  bool visible_ = false;
  bool hasFocus_ = false;
  bool minimized_ = false;
  bool destroying_ = false;
  bool destroyed_ = false;
  bool invalid_ = false;
  bool erase_ = false;
  intptr_t userValue_ = 0;
  eCursor cursor_ = eCursor::Arrow;
  std::deque<cWindowMessage> posted_;
  std::vector<tTimer> timers_;
  uint64_t serial_;
};

// --- window classes and creation ---------------------------------------------------

// Registers a class of windows by name (compared without regard to case).
// False when a class of that name exists; the first registration stays.
// "Static" and "BUTTON" are built in: a "Static" window shows its text, a
// "BUTTON" window shows its caption and sends its parent a Command with its
// id when clicked.
bool windowClassRegister(const char* name, cWindow::tProcedure procedure);

struct tWindowCreate {
  const char* className = nullptr;  // a registered class
  const char* text = nullptr;       // title, label or caption
  uint32_t style = 0;               // eWindowStyle flags
  int32_t x = 0, y = 0, width = 0, height = 0;
  cWindow* parent = nullptr;        // none: a top-level window
  uint32_t id = 0;                  // a child's id
  void* parameter = nullptr;        // handed to Create as `data`
};

// Makes a window of a registered class (CreateWindowEx): its procedure gets
// Create (a result of -1 refuses the window), then Size and Move; a window
// of visible style is then shown. A child lives on its parent's windowing
// system; a top-level window on the one windowDisplaySet() chose. Null when
// the class is unknown, a child has no parent, the window was refused or
// the windowing system could not make it.
cWindow* windowCreate(const tWindowCreate& create);

// The X11 display on which windowCreate() makes top-level windows; null
// (the default) makes them headless.
void windowDisplaySet(Display* display) noexcept;
Display* windowDisplay() noexcept;
// Opens the X11 display `name` (null: the one $DISPLAY names) and makes it
// the display of top-level windows, for a program that uses no Xlib of its
// own; false when it cannot be opened. windowDisplayClose() closes it again
// once the program's windows are gone.
bool windowDisplayOpen(const char* name = nullptr);
void windowDisplayClose();
// Opens a connection to the X11 display `name` (null: $DISPLAY); null when
// there is none. A server that resets when its last client leaves drops a
// connection that reaches it while it resets, so a connection dropped that
// way is made again, and the next one waits until the server is back.
Display* windowDisplayConnect(const char* name);

// Delivers the waiting messages of every window (posted, the windowing
// systems', due timers, paints), after waiting up to timeoutMs
// milliseconds of the platform clock for the first. Returns how many were
// dispatched. Windows destroyed meanwhile are deleted before it returns.
int windowsPump(int timeoutMs);
// Waits until a message may be waiting for some window (a timer due, a
// paint asked for, input on a windowing system's connection), at most
// timeoutMs milliseconds (negative: no limit but the windows'); dispatches
// nothing. For a loop of its own that also hands out the windows' messages
// (a menu's).
void windowsWait(int timeoutMs);

// --- popup menus ---------------------------------------------------------------------

class cMenu {
 public:
  struct tItem {
    uint32_t id = 0;
    std::string text;
    bool separator = false;
    bool checked = false;
    bool disabled = false;
    std::shared_ptr<cMenu> submenu;  // a popup item
  };

  void append(uint32_t id, const std::string& text, bool checked = false);
  void separatorAppend(uint32_t id = 0);
  // A popup item; an empty submenu makes a disabled item.
  void popupAppend(const std::string& text, std::shared_ptr<cMenu> submenu);
  const std::vector<tItem>& items() const noexcept { return items_; }
  // The item of an id, searched through submenus too; null when none has it.
  const tItem* find(uint32_t id) const;

 private:
  std::vector<tItem> items_;
};

// Picks an item while a menu is tracked: given the menu and its screen
// position, answers the chosen id (0: dismissed). With a picker installed
// every backend asks it instead of showing the menu; the headless backend
// without one dismisses every menu.
using tMenuPicker = std::function<uint32_t(const cMenu& menu, int32_t x, int32_t y)>;
void menuPickerSet(tMenuPicker picker);

}  // namespace Tarnwick::Platform
