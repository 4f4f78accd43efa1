/*
 * Turns the messages of one window into named events that carry the mouse position and the
 * qualifier bits. init() builds two events per listed key and the set of controllers; attach()
 * then puts windowHook() in front of the window's procedure. For each message windowHook() finds
 * the input object through a map, updates position or qualifiers, fires the matching event and
 * passes the message to the earlier procedure, except for file drops, which end here. State is
 * updated before firing, because contextCreate() reads the current members.
 */
#include "util/input/input.h"

#include <cstring>

#include "util/base/debug.h"
#include "util/input/controllers.h"
#include "util/system/log.h"
#include "util/system/process_pointers.h"
#include "util/value/value.h"
#include "util/base/text.h"

namespace Tarnwick::Util {

namespace {

using Platform::eWindowMessageKind;

struct tKeyName {
  uint32_t virtualKey;
  const char* name;
};

// The keys that have events; the name is the last part of the event name.
constexpr tKeyName kKeyNames[cInput::kKeyCount] = {
    {8, "Back"},        {9, "Tab"},         {13, "Return"},     {27, "Escape"},     {32, "Space"},
    {33, "PageUp"},     {34, "PageDown"},   {35, "End"},        {36, "Home"},       {37, "Left"},
    {38, "Up"},         {39, "Right"},      {40, "Down"},       {45, "Insert"},     {46, "Delete"},
    {19, "Pause"},      {42, "Print"},      {91, "LWin"},       {92, "RWin"},       {93, "Apps"},
    {96, "NumPad0"},    {97, "NumPad1"},    {98, "NumPad2"},    {99, "NumPad3"},    {100, "NumPad4"},
    {101, "NumPad5"},   {102, "NumPad6"},   {103, "NumPad7"},   {104, "NumPad8"},   {105, "NumPad9"},
    {106, "Multiply"},  {107, "Add"},       {108, "Seperator"}, {109, "Subtract"},  {110, "Decimal"},
    {111, "Divide"},    {112, "F1"},        {113, "F2"},        {114, "F3"},        {115, "F4"},
    {116, "F5"},        {117, "F6"},        {118, "F7"},        {119, "F8"},        {120, "F9"},
    {121, "F10"},       {122, "F11"},       {123, "F12"},       {144, "NumLock"},   {145, "ScrollLock"},
    {20, "CapsLock"},   {16, "Shift"},      {17, "Control"},    {18, "Alt"},        {48, "0"},
    {49, "1"},          {50, "2"},          {51, "3"},          {52, "4"},          {53, "5"},
    {54, "6"},          {55, "7"},          {56, "8"},          {57, "9"},          {65, "A"},
    {66, "B"},          {67, "C"},          {68, "D"},          {69, "E"},          {70, "F"},
    {71, "G"},          {72, "H"},          {73, "I"},          {74, "J"},          {75, "K"},
    {76, "L"},          {77, "M"},          {78, "N"},          {79, "O"},          {80, "P"},
    {81, "Q"},          {82, "R"},          {83, "S"},          {84, "T"},          {85, "U"},
    {86, "V"},          {87, "W"},          {88, "X"},          {89, "Y"},          {90, "Z"},
    {220, "Backslash"}, {223, "Backquote"}, {188, "Comma"},     {190, "Period"},    {186, "Semicolon"},
    {192, "Quote"},     {222, "Hash"},      {187, "Equal"},     {189, "Minus"},     {191, "Slash"},
    {219, "LSquare"},   {221, "RSquare"},
};

// Which window belongs to which input object, so that the hook, a plain
// function, finds its object.
std::map<Platform::cWindow*, cInput*>& windowMap() {
  // Made on first use, which windowMapMade forces before the events below are constructed. Statics
  // are destroyed in reverse order, so the map also outlives those events.
  static std::map<Platform::cWindow*, cInput*> map;
  return map;
}
// Constructed with the events below when the module loads.
const bool windowMapMade = (windowMap(), true);

// The input events that exist from load on. The events of single keys are
// made by init(), those of controllers when they are listed.
cEventNamed eventMouse("Mouse");
// The first argument is the full path of the parent and the second the last part, so "Mouse.Down"
// with "L" sits two levels below "Mouse". Parents are declared above their children.
cEventNamed eventMouseDown("Mouse", "Down");
cEventNamed eventMouseUp("Mouse", "Up");
cEventNamed eventMouseMove("Mouse", "Move");
cEventNamed eventMouseWheel("Mouse", "Wheel");
cEventNamed eventMouseDownL("Mouse.Down", "L");
cEventNamed eventMouseDownM("Mouse.Down", "M");
cEventNamed eventMouseDownR("Mouse.Down", "R");
cEventNamed eventMouseUpL("Mouse.Up", "L");
cEventNamed eventMouseUpM("Mouse.Up", "M");
cEventNamed eventMouseUpR("Mouse.Up", "R");
cEventNamed eventMouseWheelUp("Mouse.Wheel", "Up");
cEventNamed eventMouseWheelDown("Mouse.Wheel", "Down");
cEventNamed eventMouseMoveL("Mouse.Move", "L");
cEventNamed eventMouseMoveM("Mouse.Move", "M");
cEventNamed eventMouseMoveR("Mouse.Move", "R");
cEventNamed eventMouseMoveNone("Mouse.Move", "None");
cEventNamed eventKey("Key");
cEventNamed eventKeyDown("Key", "Down");
cEventNamed eventKeyUp("Key", "Up");
cEventNamed eventDrop("Drop");
cEventNamed eventDropText("Drop", "Text");
cEventNamed eventDropFile("Drop", "File");
cEventNamed eventDropFileUnknown("Drop.File", "Unknown");
cEventNamed eventDropFileScript("Drop.File", "Script");
cEventNamed eventDropFileImage("Drop.File", "Image");
cEventNamed eventDropFileModel("Drop.File", "Model");
cEventNamed eventController("Controller");

struct tDropKind {
  const char* extension;
  cEvent* event;
};

// Extensions are written without the dot and searched from the top; dropEvent() falls back to
// "Unknown" when no row matches. The film formats avi, mov and swf count as images here.
const tDropKind kDropKinds[] = {
    {"txt", &eventDropFileScript}, {"scr", &eventDropFileScript}, {"vexa", &eventDropFileModel},
    {"jpg", &eventDropFileImage},  {"tga", &eventDropFileImage},  {"bmp", &eventDropFileImage},
    {"dds", &eventDropFileImage},  {"png", &eventDropFileImage},  {"gif", &eventDropFileImage},
    {"avi", &eventDropFileImage},  {"mov", &eventDropFileImage},  {"swf", &eventDropFileImage},
};

bool equalNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (asciiLower(*a) != asciiLower(*b)) return false;
  // The loop stops at the end of the shorter string, so this is true only when both have ended:
  // "tg" against "tga" compares the terminator with 'a' and fails.
  return *a == *b;
}

cRefPtr<cValue> namedInt(const char* name, int32_t value) {
  return cValueOf<kValueInt, cValueNamed>::create(name, value);
}

cRefPtr<cValue> namedUInt(const char* name, uint32_t value) {
  return cValueOf<kValueUInt, cValueNamed>::create(name, value);
}

// Differences of positions far apart must not overflow.
int32_t difference(int32_t a, int32_t b) {
  // Unsigned subtraction wraps where signed overflow would be undefined: 2147483647 minus -1 gives
  // 0x80000000, which becomes -2147483648.
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

}  // namespace

// The result is never null, and dropMessage() relies on that. It points to an event with static
// lifetime, so the caller must not delete it.
cEvent* dropEvent(const char* path) {
  const char* name = path ? path : "";
  // The directory goes first, so that a dot in it is not taken for an extension:
  // "shots.old/readme" becomes "readme" and is Unknown, while "a.b.PNG" is an Image by its last
  // dot.
  if (const char* slash = std::strrchr(name, '/')) name = slash + 1;
  const char* dot = std::strrchr(name, '.');
  if (!dot) return &eventDropFileUnknown;
  for (const tDropKind& kind : kDropKinds)
    if (equalNoCase(dot + 1, kind.extension)) return kind.event;
  return &eventDropFileUnknown;
}

// Constructor and destructor are defined here because the header only declares cICDeviceSet, and
// the unique_ptr member needs the full type to delete it.
cInput::cInput() = default;

// The controller set goes first, while controllers_ still exists; member destruction alone would
// destroy that list before the set. detach() then takes this object out of the window map, so the
// hook cannot find a dead object.
cInput::~cInput() {
  controllersRelease();
  detach();
}

cInput* cInput::instance() {
  static tProcessPointer<cInput> holder;
  return holder.get("Input");
}

void cInput::init(void* module, std::unique_ptr<Platform::cControllerSource> source) {
  module_ = module;
  keyMap_.clear();
  // A second call deletes the earlier events, so pointers obtained from keyEvent() do not survive
  // it. The new events get their names only in the loop, after the old array is gone.
  keyEvents_.reset(new cEventNamed[2 * kKeyCount]);
  for (int k = 0; k < kKeyCount; ++k) {
    keyEvents_[2 * k].namesSet("Key.Up", kKeyNames[k].name);
    keyEvents_[2 * k + 1].namesSet("Key.Down", kKeyNames[k].name);
    // Stores the index of the "Up" event; "Down" follows it. "A" is row 64, so its events are 128
    // and 129.
    keyMap_.emplace(kKeyNames[k].virtualKey, 2 * k);
  }

  // Releases the old set first, since reset(new ...) alone would construct the new set while the
  // old one still existed.
  controllersRelease();
  if (!source) source = Platform::controllerSourceEvdev();
  controllerSet_.reset(new cICDeviceSet(this, std::move(source)));
  controllerSet_->enumerate();
}

void cInput::attach(Platform::cWindow* window) {
  if (!TW_ASSERT(window_ == nullptr) || !TW_ASSERT(window != nullptr)) return;
  // The map entry and window_ must be in place before the procedure is set, because windowHook()
  // asserts both for every message it gets.
  windowMap()[window] = this;
  window_ = window;
  previous_ = window->procedureSet(&cInput::windowHook);
  window->dropAcceptSet(true);
  const uintptr_t root = window->rootHandle();
  // Only controllers listed by now are reached, which is why init() comes before attach(). A
  // device that refuses is logged and the others still get their turn.
  for (cICDevice* device : controllers_)
    if (!device->cooperativeLevelSet(root)) logError("Failed to SetCooperativeLevel() for device\n");
}

// Does nothing when no window is attached, so repeated calls are harmless. The window must still
// be alive here, as it is called to restore its procedure.
void cInput::detach() {
  if (!window_) return;
  window_->dropAcceptSet(false);
  // Restored before the map entry goes, so that no message reaches windowHook() without an entry.
  window_->procedureSet(previous_);
  auto it = windowMap().find(window_);
  if (it != windowMap().end() && it->second == this) windowMap().erase(it);
  window_ = nullptr;
  previous_ = nullptr;
}

void cInput::update() {
  // poll() must not add or remove controllers, as that would invalidate this loop over the vector.
  for (cICDevice* device : controllers_) device->poll();
}

void cInput::controllersRelease() { controllerSet_.reset(); }

cRefPtr<cContext> cInput::contextCreate(const cRefPtr<cValue>& a, const cRefPtr<cValue>& b,
                                        const cRefPtr<cValue>& c, const cRefPtr<cValue>& d) {
  cContext::tArguments arguments{namedInt("x", x_), namedInt("y", y_), namedUInt("qualifiers", qualifiers_)};
  // Null extras leave no gap: with a null and b given, b becomes the fourth argument, right after
  // "qualifiers".
  for (const cRefPtr<cValue>* extra : {&a, &b, &c, &d})
    if (*extra) arguments.push_back(*extra);
  return cRefPtr<cContext>(new cContext(std::move(arguments)));
}

cEventNamed* cInput::keyEvent(uint32_t virtualKey, bool down) {
  auto it = keyMap_.find(virtualKey);
  // Null as well before init() has built the events.
  if (it == keyMap_.end() || !keyEvents_) return nullptr;
  return &keyEvents_[it->second + (down ? 1 : 0)];
}

void cInput::fire(cEvent& event, const cRefPtr<cValue>& a, const cRefPtr<cValue>& b) {
  if (!event.hasListeners(true)) return;
  cRefPtr<cContext> context = contextCreate(a, b);
  event.fireNow(context);
}

// Qualifiers change before the event fires and even for auto-repeats: the event of pressing Shift
// already carries 0x01, that of releasing it no longer does. Other keys have a qualifier of 0,
// which changes no bit.
void cInput::keyMessage(uint32_t virtualKey, bool down, bool repeat) {
  uint32_t qualifier = 0;
  if (virtualKey == 16) qualifier = kQualifierShift;
  if (virtualKey == 17) qualifier = kQualifierControl;
  if (virtualKey == 18) qualifier = kQualifierAlt;
  if (down)
    qualifiers_ |= qualifier;
  else
    qualifiers_ &= ~qualifier;
  // A held key fires once; its auto-repeats fire nothing.
  if (down && repeat) return;
  if (cEventNamed* event = keyEvent(virtualKey, down)) {
    // fire() makes the same test, but by then its "vkey" argument would already have been built.
    if (!event->hasListeners(true)) return;
    fire(*event, namedUInt("vkey", virtualKey));
  }
}

// The event sees the new state: pressing the left button with Shift held reports 0x01 | 0x08 =
// 0x09, and releasing it reports 0x01.
void cInput::buttonMessage(const Platform::cWindowMessage& message, uint32_t qualifier, bool down, cEvent& event) {
  if (down)
    qualifiers_ |= qualifier;
  else
    qualifiers_ &= ~qualifier;
  x_ = message.x;
  y_ = message.y;
  fire(event);
}

void cInput::dropMessage(const Platform::cWindowMessage& message) {
  // One event per file, each by its own extension. "x" and "y" stay those of the last mouse
  // message, since the drop does not update them.
  for (const std::string& file : message.files) {
    cEvent* event = dropEvent(file.c_str());
    if (!event->hasListeners(true)) continue;
    fire(*event, cValueOf<kValueString, cValueNamed>::create("file", file));
  }
}

intptr_t cInput::windowHook(Platform::cWindow& window, const Platform::cWindowMessage& message) {
  auto it = windowMap().find(&window);
  if (!TW_ASSERT(it != windowMap().end())) return Platform::cWindow::procedureDefault(window, message);
  cInput* input = it->second;
  if (!TW_ASSERT(input && input->window_ == &window)) return Platform::cWindow::procedureDefault(window, message);
  // A listener may detach the input: the message still goes where it would
  // have gone.
  const Platform::cWindow::tProcedure previous = input->previous_;

  switch (message.kind) {
    case eWindowMessageKind::KeyDown:
      input->keyMessage(message.virtualKey, true, message.repeat);
      break;
    case eWindowMessageKind::KeyUp:
      input->keyMessage(message.virtualKey, false, false);
      break;
    case eWindowMessageKind::SetFocus:
      // Keys or buttons released while another window had the focus may send no message here, so
      // held state starts from zero instead of sticking.
      input->qualifiers_ = 0;
      break;
    case eWindowMessageKind::MouseMove: {
      // The position is stored even when nobody listens, so the next difference starts from the
      // right place. Moving from (10, 20) to (13, 18) gives deltax 3 and deltay -2.
      const int32_t oldX = input->x_, oldY = input->y_;
      input->x_ = message.x;
      input->y_ = message.y;
      if (eventMouseMove.hasListeners(true))
        input->fire(eventMouseMove, namedInt("deltax", difference(message.x, oldX)),
                    namedInt("deltay", difference(message.y, oldY)));
      break;
    }
    case eWindowMessageKind::LButtonDown:
      input->buttonMessage(message, kQualifierLeft, true, eventMouseDownL);
      break;
    case eWindowMessageKind::LButtonUp:
      input->buttonMessage(message, kQualifierLeft, false, eventMouseUpL);
      break;
    case eWindowMessageKind::MButtonDown:
      input->buttonMessage(message, kQualifierMiddle, true, eventMouseDownM);
      break;
    case eWindowMessageKind::MButtonUp:
      input->buttonMessage(message, kQualifierMiddle, false, eventMouseUpM);
      break;
    case eWindowMessageKind::RButtonDown:
      input->buttonMessage(message, kQualifierRight, true, eventMouseDownR);
      break;
    case eWindowMessageKind::RButtonUp:
      input->buttonMessage(message, kQualifierRight, false, eventMouseUpR);
      break;
    case eWindowMessageKind::MouseWheel:
      // A wheel value of 0 updates the position but fires nothing; the size of the turn is not
      // passed to listeners.
      input->x_ = message.x;
      input->y_ = message.y;
      // Away from the user is up, towards the user down.
      if (message.wheel > 0)
        input->fire(eventMouseWheelUp);
      else if (message.wheel < 0)
        input->fire(eventMouseWheelDown);
      break;
    case eWindowMessageKind::DropFiles:
      input->dropMessage(message);
      // The drop is fully handled here and does not reach the earlier procedure.
      return 0;
    default:
      // System keys, focus loss and closing only pass on.
      break;
  }
  // Uses only the local copy, not the input object, which a listener may have changed. Without an
  // earlier procedure the window's default one answers.
  return previous ? previous(window, message) : Platform::cWindow::procedureDefault(window, message);
}

}  // namespace Tarnwick::Util
