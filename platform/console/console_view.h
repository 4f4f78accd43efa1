// The console window's face: where output runs are shown, where the edit line
// is drawn and where keys come from.
//
// The console model (history, editing, completion) lives above this layer and
// drives one view from its own thread. Every operation except wake() is
// called on that thread only; wake() may be called from any thread, never
// blocks, and makes the pending (or the next) keyWait() return at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Tarnwick::Platform {

struct cConsoleRgb {
  uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const cConsoleRgb&, const cConsoleRgb&) = default;
};

enum class eConsoleKey : uint8_t {
  None,
  Character,  // a byte to insert, printable ASCII or part of a UTF-8 sequence
  Enter,
  Tab,
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  Backspace,
  Delete,
  Close,  // the user asked to close the window: the console only hides
};

struct cConsoleKeyEvent {
  eConsoleKey key = eConsoleKey::None;
  char character = 0;
  bool shift = false;
};

class cConsoleView {
 public:
  virtual ~cConsoleView() = default;

  // Creates the window (hidden). False when there is none; the console then
  // runs without a face and drops its output.
  virtual bool open(const std::string& title) = 0;
  // Destroys the window; also restores whatever open() changed.
  virtual void close() = 0;

  // A hidden view keeps what is appended and delivers no keys.
  virtual void visibleSet(bool visible) = 0;
  virtual void outputAppend(const char* text, size_t size, cConsoleRgb colour) = 0;
  // The edit line's whole text and the caret as a byte offset into it.
  virtual void editLineShow(const std::string& text, size_t caret) = 0;

  // Blocks until a key arrives (true) or wake() was called (false).
  virtual bool keyWait(cConsoleKeyEvent& key) = 0;
  virtual void wake() noexcept = 0;
};

// The terminal on the given descriptors: raw keyboard mode while shown
// (restored when hidden, closed or at process exit), ANSI colours. Without a
// terminal on inputFd no keys are read; without one on outputFd the output is
// written as plain text.
std::unique_ptr<cConsoleView> consoleViewTerminalCreate(int inputFd = 0, int outputFd = 1);

}  // namespace Tarnwick::Platform
