// The error lines the log is given while it lives: level-2 messages that
// are not warnings (those begin "Warning:").
#pragma once

#include <mutex>
#include <string>

#include "util/system/log.h"

namespace Tarnwick::Test {

class cErrorCapture {
 public:
  // The manager gets the same pointer that handler_ keeps, so text() and clear() read what write()
  // stores from the log.
  cErrorCapture() : handler_(new cHandler) { Util::cLogManager::instance()->handlerAdd(handler_); }
  ~cErrorCapture() {
    // Deletes the handler only when handlerRemove reports success; on a false answer it is left
    // undeleted.
    if (Util::cLogManager::instance()->handlerRemove(handler_)) delete handler_;
  }
  cErrorCapture(const cErrorCapture&) = delete;
  cErrorCapture& operator=(const cErrorCapture&) = delete;

  std::string text() const {
    // The lock covers the copy, so a line another thread logs meanwhile cannot tear it.
    std::lock_guard<std::mutex> lock(handler_->mutex);
    return handler_->text;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(handler_->mutex);
    handler_->text.clear();
  }

 private:
  struct cHandler : Util::cLogManager::cHandler {
    cHandler() : Util::cLogManager::cHandler(-1, 2) {}
    void write(int, int, const char* line) override {
      // Matches at the start only: a line with "Warning:" further in is kept.
      if (std::string(line).rfind("Warning:", 0) == 0) return;
      std::lock_guard<std::mutex> lock(mutex);
      text += line;
    }
    std::mutex mutex;
    std::string text;
  };
  cHandler* handler_;
};

}  // namespace Tarnwick::Test
