/*
 * Runs a console window on a thread of its own. Other threads hand it work by queueing requests
 * under queueMutex_; threadMain takes turns between carrying them out in drain and handling a key.
 * The edited line, its caret and the history belong to that thread and need no lock, while
 * lineShown_ is a copy for everyone else. Commands and completions are virtual calls made on the
 * same thread, so a derived class must call stop() before its overrides disappear.
 */
#include "util/console/text_console.h"

#include <algorithm>
#include <cstring>

#include "util/base/debug.h"
#include "util/base/format.h"
#include "util/base/refcount.h"

namespace Tarnwick::Util {

namespace {

Platform::cConsoleRgb rgb(const Base::cColour& c) { return {c.red, c.green, c.blue}; }

}  // namespace

cTextConsole::cTextConsole(const char* title, const char* text1, const char* text2, const char* text3,
                           int maxHistoryLines, std::unique_ptr<Platform::cConsoleView> view)
    : title_(title ? title : ""),
      texts_{text1 ? text1 : "", text2 ? text2 : "", text3 ? text3 : ""},
      maxHistoryLines_(maxHistoryLines),
      view_(std::move(view)),
      history_(kHistoryBytes, std::max(maxHistoryLines, 1)) {
  TW_ASSERT(maxHistoryLines_ > 0);
  if (!view_) return;  // no window at all; output is dropped
  std::promise<void> started;
  std::future<void> ready = started.get_future();
  {
    std::lock_guard lock(queueMutex_);
    running_ = true;
  }
  thread_ = std::thread(&cTextConsole::threadMain, this, &started);
  // Waits until the open has succeeded or failed; the promise lives on this stack and must outlast
  // the thread's use of it.
  ready.wait();
}

cTextConsole::~cTextConsole() { stop(); }

void cTextConsole::stop() {
  // A second call does nothing, so a derived destructor and this class's can both stop. The
  // console thread must not call this, as it cannot join itself.
  if (!thread_.joinable()) return;
  post({cRequest::Quit, {}, {}, 0}, 0);
  thread_.join();
}

bool cTextConsole::commandComplete(const char*, std::string&, int) { return false; }

void cTextConsole::post(cRequest&& request, size_t bytes) {
  std::lock_guard lock(queueMutex_);
  if (!running_) return;
  // Only output is limited and counted as dropped; show, hide and quit get in however full the
  // queue is.
  if (request.kind == cRequest::Append && queuedBytes_ + bytes > kMaxQueuedBytes) {
    droppedBytes_ += bytes;
    return;
  }
  bool wasEmpty = queue_.empty();
  queuedBytes_ += bytes;
  queue_.push_back(std::move(request));
  // The thread drains the whole queue once woken, so one wake per batch.
  // wake() never blocks, so holding the lock here is harmless, and it keeps
  // the view alive until the thread has said it is closing.
  if (wasEmpty) {
    if (viewOpen_) view_->wake();
    queueChanged_.notify_all();
  }
}

void cTextConsole::textAppend(const char* text, const Base::cColour& colour) {
  if (!text || !*text) return;
  size_t size = std::strlen(text);
  post({cRequest::Append, std::string(text, size), colour, 0}, size);
}

void cTextConsole::show() {
  // Changes at once for the caller; the window follows when the console thread reaches the
  // request.
  visible_ = true;
  post({cRequest::Show, {}, {}, 0}, 0);
}

void cTextConsole::hide() {
  visible_ = false;
  post({cRequest::Hide, {}, {}, 0}, 0);
}

std::string cTextConsole::lineGet() const {
  std::lock_guard lock(queueMutex_);
  return lineShown_;
}

void cTextConsole::flush() {
  // The console thread would wait here for itself.
  if (std::this_thread::get_id() == thread_.get_id()) return;
  std::unique_lock lock(queueMutex_);
  if (!running_) return;
  uint64_t ticket = ++ticketNext_;
  bool wasEmpty = queue_.empty();
  queue_.push_back({cRequest::Flush, {}, {}, ticket});
  if (wasEmpty) {
    if (viewOpen_) view_->wake();
    queueChanged_.notify_all();
  }
  // Requests are handled in order, so a finished ticket means everything queued before it is done.
  // One batch may hold several: tickets 3 and 4 finish together as 4, hence the >=. An ending
  // thread clears running_ and so frees callers whose ticket it never reached.
  queueChanged_.wait(lock, [&] { return ticketDone_ >= ticket || !running_; });
}

void cTextConsole::threadMain(std::promise<void>* started) {
  // Typed lines fire events here, whose listeners the user-interface thread
  // owns and may be changing: what their releases leave for the collection
  // of loops is traced on that thread.
  const cLoopsTracedElsewhere tracedElsewhere;
  bool open = view_->open(title_);
  {
    std::lock_guard lock(queueMutex_);
    viewOpen_ = open;
  }
  started->set_value();  // the constructor's promise: not to be touched again

  // Also runs when the window failed to open: output is then discarded, but flush() and stop()
  // still work.
  while (drain()) {
    if (viewOpen_) {
      Platform::cConsoleKeyEvent key;
      if (view_->keyWait(key)) keyHandle(key);
    } else {
      std::unique_lock lock(queueMutex_);
      queueChanged_.wait(lock, [&] { return !queue_.empty(); });
    }
  }

  {
    std::lock_guard lock(queueMutex_);
    // Once both flags are down under the lock, no one can queue a request or call wake(), so the
    // view can be closed below.
    running_ = false;
    viewOpen_ = false;
    queue_.clear();
    queueChanged_.notify_all();
  }
  if (open) view_->close();
}

bool cTextConsole::drain() {
  std::deque<cRequest> work;
  size_t dropped = 0;
  {
    std::lock_guard lock(queueMutex_);
    // Takes the whole batch so the view is used without the lock; the emptied queue makes the next
    // post() wake the thread again.
    work.swap(queue_);
    queuedBytes_ = 0;
    std::swap(dropped, droppedBytes_);
  }
  bool more = true;
  uint64_t done = 0;
  for (cRequest& request : work) {
    switch (request.kind) {
      case cRequest::Append:
        if (viewOpen_) view_->outputAppend(request.text.data(), request.text.size(), rgb(request.colour));
        break;
      case cRequest::Show:
        if (viewOpen_) {
          view_->visibleSet(true);
          editRedraw();
        }
        break;
      case cRequest::Hide:
        if (viewOpen_) view_->visibleSet(false);
        break;
      case cRequest::Flush:
        done = request.ticket;
        break;
      case cRequest::Quit:
        // The rest of the batch is still carried out, so a flush queued behind the quit gets its
        // ticket.
        more = false;
        break;
    }
  }
  if (dropped && viewOpen_) {
    std::string note = formatString("[%zu bytes of output were dropped]\n", dropped);
    view_->outputAppend(note.data(), note.size(), rgb(kDefaultColour));
  }
  if (done) {
    std::lock_guard lock(queueMutex_);
    ticketDone_ = std::max(ticketDone_, done);
    queueChanged_.notify_all();
  }
  return more;
}

void cTextConsole::editRedraw() {
  {
    std::lock_guard lock(queueMutex_);
    lineShown_ = edit_;
  }
  if (viewOpen_) view_->editLineShow(edit_, caret_);
}

void cTextConsole::editShow(const std::string& text) {
  edit_ = text.substr(0, kMaxEditLine);
  caret_ = edit_.size();
  editRedraw();
}

void cTextConsole::keyHandle(const Platform::cConsoleKeyEvent& key) {
  using Platform::eConsoleKey;
  switch (key.key) {
    case eConsoleKey::Character: {
      unsigned char c = static_cast<unsigned char>(key.character);
      // The unsigned type lets bytes from 0x80 up through: 0xC3 held in a signed char is -61 and
      // would pass for a control character.
      if (c < 0x20 || c == 0x7f || edit_.size() >= kMaxEditLine) return;
      edit_.insert(caret_++, 1, key.character);
      browseReset();
      break;
    }
    case eConsoleKey::Backspace:
      if (caret_ == 0) return;
      edit_.erase(--caret_, 1);
      browseReset();
      break;
    case eConsoleKey::Delete:
      if (caret_ >= edit_.size()) return;
      edit_.erase(caret_, 1);
      browseReset();
      break;
    case eConsoleKey::Left:
      if (caret_ > 0) --caret_;
      break;
    case eConsoleKey::Right:
      if (caret_ < edit_.size()) ++caret_;
      break;
    case eConsoleKey::Home:
      caret_ = 0;
      break;
    case eConsoleKey::End:
      caret_ = edit_.size();
      break;
    case eConsoleKey::Enter:
      lineSubmit();
      return;
    case eConsoleKey::Tab:
      lineComplete();
      return;
    case eConsoleKey::Up:
      key.shift ? historySearch(+1) : historyStep(+1);
      return;
    case eConsoleKey::Down:
      key.shift ? historySearch(-1) : historyStep(-1);
      return;
    case eConsoleKey::Close:
      // Closing the window only hides it; the console lives on.
      visible_ = false;
      view_->visibleSet(false);
      return;
    case eConsoleKey::None:
      return;
  }
  editRedraw();
}

void cTextConsole::browseReset() {
  // An edit makes the text a fresh line again, so the next Up saves it and starts from the newest
  // entry.
  historyPosition_ = 0;
  completionCount_ = 0;
}

void cTextConsole::lineSubmit() {
  // Copied first, because editShow empties edit_. The command comes last, so what it appends to
  // the console lands below the echo.
  std::string line = edit_;
  textAppend(">", kEchoColour);
  textAppend(line.c_str(), kEchoColour);
  textAppend("\n", kEchoColour);
  editShow(std::string());
  // Repeating the last line adds nothing to the history.
  const char* last = history_.line(1);
  if (!last || line != last) {
    history_.currentSet(line.c_str());
    history_.commit();
  }
  historyPosition_ = 0;
  commandEntered(line.c_str());
}

void cTextConsole::historyStep(int step) {
  // Leaving the fresh line keeps it, so stepping back to 0 shows it again.
  if (historyPosition_ == 0) history_.currentSet(edit_.c_str());
  // Position 0 is the fresh line and 1 the last committed one; past either end line() gives null
  // and only the caret moves.
  if (const char* text = history_.line(historyPosition_ + step)) {
    historyPosition_ += step;
    editShow(text);
  } else {
    caret_ = edit_.size();
    editRedraw();
  }
}

void cTextConsole::historySearch(int step) {
  if (historyPosition_ == 0) history_.currentSet(edit_.c_str());
  std::string prefix = history_.line(0);
  for (int i = historyPosition_ + step;; i += step) {
    const char* text = history_.line(i);
    if (!text) break;
    if (std::strncmp(text, prefix.c_str(), prefix.size()) == 0) {
      historyPosition_ = i;
      editShow(text);
      return;
    }
  }
  caret_ = edit_.size();
  editRedraw();
}

void cTextConsole::lineComplete() {
  if (completionCount_ == 0) {
    historyPosition_ = 0;
    history_.currentSet(edit_.c_str());
  }
  std::string typed = history_.line(0);
  std::string completion;
  if (commandComplete(typed.c_str(), completion, completionCount_)) {
    editShow(completion);
  } else {
    // With no completion the typed text stays, and the caret goes to its end.
    editShow(typed);
    completionCount_ = 0;
  }
}

}  // namespace Tarnwick::Util
