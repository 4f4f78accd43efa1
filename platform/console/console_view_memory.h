// A console view that lives in memory: tests type keys into it and read back
// the coloured output runs, the edit line and the scroll position.
//
// The test side (typing, reading) may run on any thread; the console thread
// drives the view through cConsoleView as usual.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/console/console_view.h"

namespace Tarnwick::Platform {

class cConsoleViewMemory : public cConsoleView {
 public:
  struct cRun {
    std::string text;
    cConsoleRgb colour;
  };

  cConsoleViewMemory() = default;

  // cConsoleView, on the console thread.
  bool open(const std::string& title) override;
  void close() override;
  void visibleSet(bool visible) override;
  void outputAppend(const char* text, size_t size, cConsoleRgb colour) override;
  void editLineShow(const std::string& text, size_t caret) override;
  bool keyWait(cConsoleKeyEvent& key) override;
  void wake() noexcept override;

  // Test side. A hidden window takes no keys: they are dropped and keyPush
  // answers false.
  bool keyPush(const cConsoleKeyEvent& key);
  bool keyPush(eConsoleKey key, bool shift = false);
  // Each byte as a Character key; '\n' as Enter and '\t' as Tab.
  bool type(const std::string& text);
  // Waits until every key pushed so far has been handled and the console
  // thread is back waiting for input.
  void waitIdle();

  // Output runs as appended; neighbouring appends of one colour stay
  // separate runs.
  std::vector<cRun> runs() const;
  std::string text() const;
  std::string editLine() const;
  size_t caret() const;
  bool visible() const;
  bool isOpen() const;
  std::string title() const;
  // Number of times the view was shown, so a test can tell a show happened.
  int showCount() const;

  // The pane shows `rows` lines. While it follows the end, output scrolls the
  // last line into view; after the user scrolls (scrollTo) the first visible
  // line stays where it is until scrollToEnd.
  void rowsSet(int rows);
  void scrollTo(int firstLine);
  void scrollToEnd();
  int firstVisibleLine() const;
  // Completed lines plus the unfinished last one, if any.
  int lineCount() const;

 private:
  int lineCountLocked() const;
  void followLocked();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<cConsoleKeyEvent> keys_;
  bool woken_ = false;
  bool waiting_ = false;  // the console thread is blocked in keyWait
  bool open_ = false;
  bool visible_ = false;
  int shows_ = 0;
  std::string title_;
  std::vector<cRun> runs_;
  std::string text_;
  int lineEnds_ = 0;
  std::string editLine_;
  size_t caret_ = 0;
  int rows_ = 10;
  int firstVisible_ = 0;
  bool follow_ = true;
};

}  // namespace Tarnwick::Platform
