// A small text console: a coloured, read-only output pane and a one-line
// editor with a history, recall by prefix and completion, on a thread of its
// own so that it stays responsive while the host's thread is busy.
//
// What a submitted line means and how a line is completed is left to
// subclasses. Output may be appended from any thread: it is queued in order
// and shown by the console thread, so a caller never waits for the console
// (a logging thread that holds the log lock must not wait for a console
// thread that may itself be logging).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/console/console_view.h"
#include "util/console/line_buffer.h"
#include "util/math/colour.h"

namespace Tarnwick::Util {

class cTextConsole {
 public:
  // Longest edit line.
  static constexpr size_t kMaxEditLine = 255;
  // Bytes of text the history keeps.
  static constexpr int kHistoryBytes = 0x4000;
  // Output waiting for the console thread beyond this is dropped (and the
  // loss reported in the pane) rather than held without limit.
  static constexpr size_t kMaxQueuedBytes = 4 * 1024 * 1024;

  static constexpr Base::cColour kEchoColour{255, 0, 0, 255};     // blue
  static constexpr Base::cColour kDefaultColour{0, 0, 0, 255};    // black

  // Starts the console thread, which opens the view, and returns once the
  // (hidden) window exists. The three further texts are kept and not shown.
  cTextConsole(const char* title, const char* text1, const char* text2, const char* text3, int maxHistoryLines,
               std::unique_ptr<Platform::cConsoleView> view);
  virtual ~cTextConsole();

  cTextConsole(const cTextConsole&) = delete;
  cTextConsole& operator=(const cTextConsole&) = delete;

  // A line the user submitted (Enter), on the console thread; may be empty.
  virtual void commandEntered(const char* line) = 0;
  // Completion (Tab) of `text`, on the console thread. True with
  // `completion` set when there is one.
  virtual bool commandComplete(const char* text, std::string& completion, int count);

  void show();
  void hide();
  bool isVisible() const { return visible_.load(); }

  // Any thread; never waits for the console thread.
  void textAppend(const char* text, const Base::cColour& colour);
  void textAppend(const char* text) { textAppend(text, kDefaultColour); }

  // The edit line as last shown, at most 255 characters.
  std::string lineGet() const;

  // Waits until the console thread has handled everything queued before the
  // call. Does nothing on the console thread itself.
  void flush();

 protected:
  // Ends the console thread after it has shown what is queued. Subclasses
  // call it first in their destructors, so the thread never calls into a
  // half-destroyed object. Idempotent.
  void stop();

 private:
  struct cRequest {
    enum eKind { Append, Show, Hide, Flush, Quit } kind;
    std::string text;
    Base::cColour colour;
    uint64_t ticket = 0;
  };

  void threadMain(std::promise<void>* started);
  void post(cRequest&& request, size_t bytes);
  bool drain();  // false after Quit

  void keyHandle(const Platform::cConsoleKeyEvent& key);
  void editShow(const std::string& text);  // text set by the console, caret at the end
  void editRedraw();
  void browseReset();
  void lineSubmit();
  void historyStep(int step);
  void historySearch(int step);
  void lineComplete();

  std::string title_;
  std::string texts_[3];
  int maxHistoryLines_;
  std::unique_ptr<Platform::cConsoleView> view_;
  bool viewOpen_ = false;
  std::thread thread_;
  std::atomic<bool> visible_{false};

  // Console thread only.
  cLineBuffer history_;
  int historyPosition_ = 0;
  int completionCount_ = 0;
  std::string edit_;
  size_t caret_ = 0;

  // Shared with the appending threads.
  mutable std::mutex queueMutex_;
  std::condition_variable queueChanged_;
  std::deque<cRequest> queue_;
  size_t queuedBytes_ = 0;
  size_t droppedBytes_ = 0;
  uint64_t ticketNext_ = 0;
  uint64_t ticketDone_ = 0;
  bool running_ = false;
  std::string lineShown_;
};

}  // namespace Tarnwick::Util
