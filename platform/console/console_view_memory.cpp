/*
 * Keeps a console view's state in memory: output is recorded, and keys come from calls instead of
 * a keyboard. The console's thread blocks in keyWait() while another thread queues keys and uses
 * waitIdle() to learn that they have been taken. One mutex guards the state, and one condition
 * variable serves both directions, so changes that either side may wait on notify all waiters.
 */
#include "platform/console/console_view_memory.h"

#include <algorithm>

namespace Tarnwick::Platform {

bool cConsoleViewMemory::open(const std::string& title) {
  std::lock_guard lock(mutex_);
  open_ = true;
  title_ = title;
  return true;
}

void cConsoleViewMemory::close() {
  std::lock_guard lock(mutex_);
  open_ = false;
  visible_ = false;
  // Unread keys are dropped, but the recorded output stays readable; the notification releases
  // waitIdle(), which stops waiting once the view is not open.
  keys_.clear();
  changed_.notify_all();
}

void cConsoleViewMemory::visibleSet(bool visible) {
  std::lock_guard lock(mutex_);
  // Only a change from hidden to shown counts, so showing twice in a row adds one.
  if (visible && !visible_) ++shows_;
  visible_ = visible;
  if (!visible) keys_.clear();
  changed_.notify_all();
}

void cConsoleViewMemory::outputAppend(const char* text, size_t size, cConsoleRgb colour) {
  std::lock_guard lock(mutex_);
  runs_.push_back({std::string(text, size), colour});
  text_.append(text, size);
  lineEnds_ += static_cast<int>(std::count(text, text + size, '\n'));
  if (follow_) followLocked();
}

void cConsoleViewMemory::editLineShow(const std::string& text, size_t caret) {
  std::lock_guard lock(mutex_);
  editLine_ = text;
  caret_ = std::min(caret, text.size());
}

bool cConsoleViewMemory::keyWait(cConsoleKeyEvent& key) {
  std::unique_lock lock(mutex_);
  waiting_ = true;
  // Tells waitIdle() that the reader has arrived, since it may already be blocked on this flag.
  changed_.notify_all();
  changed_.wait(lock, [&] { return woken_ || (visible_ && !keys_.empty()); });
  waiting_ = false;
  // A wake goes before queued keys, which stay for the next call. The flag persists until consumed
  // here, so a wake() sent before the wait is not lost.
  if (woken_) {
    woken_ = false;
    return false;
  }
  key = keys_.front();
  keys_.pop_front();
  return true;
}

void cConsoleViewMemory::wake() noexcept {
  std::lock_guard lock(mutex_);
  woken_ = true;
  changed_.notify_all();
}

bool cConsoleViewMemory::keyPush(const cConsoleKeyEvent& key) {
  std::lock_guard lock(mutex_);
  if (!visible_) return false;
  keys_.push_back(key);
  changed_.notify_all();
  return true;
}

bool cConsoleViewMemory::keyPush(eConsoleKey key, bool shift) {
  cConsoleKeyEvent event;
  event.key = key;
  event.shift = shift;
  return keyPush(event);
}

bool cConsoleViewMemory::type(const std::string& text) {
  bool all = true;
  for (char c : text) {
    cConsoleKeyEvent event;
    if (c == '\n') {
      event.key = eConsoleKey::Enter;
    } else if (c == '\t') {
      event.key = eConsoleKey::Tab;
    } else {
      event.key = eConsoleKey::Character;
      event.character = c;
    }
    // The push comes first in the expression so that later characters are still tried after one is
    // refused.
    all = keyPush(event) && all;
  }
  return all;
}

void cConsoleViewMemory::waitIdle() {
  std::unique_lock lock(mutex_);
  // The waiting flag stays set until the notified reader runs again, so a pending wake or a
  // deliverable key must also rule out idleness.
  changed_.wait(lock, [&] { return !open_ || (waiting_ && !woken_ && (keys_.empty() || !visible_)); });
}

std::vector<cConsoleViewMemory::cRun> cConsoleViewMemory::runs() const {
  std::lock_guard lock(mutex_);
  return runs_;
}

std::string cConsoleViewMemory::text() const {
  std::lock_guard lock(mutex_);
  return text_;
}

std::string cConsoleViewMemory::editLine() const {
  std::lock_guard lock(mutex_);
  return editLine_;
}

size_t cConsoleViewMemory::caret() const {
  std::lock_guard lock(mutex_);
  return caret_;
}

bool cConsoleViewMemory::visible() const {
  std::lock_guard lock(mutex_);
  return visible_;
}

bool cConsoleViewMemory::isOpen() const {
  std::lock_guard lock(mutex_);
  return open_;
}

std::string cConsoleViewMemory::title() const {
  std::lock_guard lock(mutex_);
  return title_;
}

int cConsoleViewMemory::showCount() const {
  std::lock_guard lock(mutex_);
  return shows_;
}

void cConsoleViewMemory::rowsSet(int rows) {
  std::lock_guard lock(mutex_);
  rows_ = std::max(1, rows);
  if (follow_) followLocked();
}

void cConsoleViewMemory::scrollTo(int firstLine) {
  std::lock_guard lock(mutex_);
  follow_ = false;
  // The inner max keeps the upper bound at 0 when there is no output, as clamp needs ordered
  // bounds.
  firstVisible_ = std::clamp(firstLine, 0, std::max(0, lineCountLocked() - 1));
}

void cConsoleViewMemory::scrollToEnd() {
  std::lock_guard lock(mutex_);
  follow_ = true;
  followLocked();
}

int cConsoleViewMemory::firstVisibleLine() const {
  std::lock_guard lock(mutex_);
  return firstVisible_;
}

int cConsoleViewMemory::lineCount() const {
  std::lock_guard lock(mutex_);
  return lineCountLocked();
}

int cConsoleViewMemory::lineCountLocked() const {
  // An unfinished last line counts: "a\nb" gives 2, "a\n" gives 1.
  return lineEnds_ + (!text_.empty() && text_.back() != '\n' ? 1 : 0);
}

// Caller holds the mutex. With 10 lines and 4 rows the top line is 6; shorter output starts at 0.
void cConsoleViewMemory::followLocked() { firstVisible_ = std::max(0, lineCountLocked() - rows_); }

}  // namespace Tarnwick::Platform
