#include "util/system/log.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/system/alert.h"
#include "platform/system/debug_output.h"
#include "platform/system/text_visible.h"
#include "util/base/format.h"
#include "util/system/process_pointers.h"

namespace Tarnwick::Util {

namespace {

// Set when this module's process-wide manager (or its holder) goes away:
// from then on instance() answers null here and the shorthands fall back.
bool dying_ = false;
// The manager this module created for the process, if it did.
const cLogManager* ownManager_ = nullptr;

void fallback(const char* format, va_list args) {
  char text[cLogManager::kFallbackSize];
  if (formatC(text, sizeof text, format, args) < 0) text[0] = 0;
  Platform::textOneLine(text, std::strlen(text), sizeof text);
  Platform::debugOutput(text);
}

void shorthand(int level, const char* format, va_list args) {
  cLogManager* manager = cLogManager::instance();
  if (manager && manager->isActive()) {
    manager->logV(1, level, format, args);
    return;
  }
  fallback(format, args);
}

}  // namespace

void logInfo(const char* format, ...) {
  va_list args;
  va_start(args, format);
  shorthand(16, format, args);
  va_end(args);
}

void logError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  shorthand(2, format, args);
  va_end(args);
}

void logInfoLines(const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    logInfo("%.*s\n", int(std::min(end - at, size_t(INT_MAX))), text.data() + at);
    at = end + 1;
  }
}

cLogManager* cLogManager::instance() {
  if (dying_) return nullptr;
  struct tHolder : tProcessPointer<cLogManager> {
    ~tHolder() { dying_ = true; }
  };
  static tHolder holder;
  cLogManager* manager = holder.get("LogManager");
  if (holder.owned()) ownManager_ = manager;
  return manager;
}

cLogManager::cLogManager() {}

cLogManager::~cLogManager() {
  if (this == ownManager_) dying_ = true;
  cGateLock lock(&mutex_, -1);
  while (auto* n = handlers_.first()) {
    cHandler* handler = n->value;
    handlers_.remove(n);
    delete n;
    delete handler;
  }
  active_.store(0, std::memory_order_release);
}

bool cLogManager::handlerAdd(cHandler* handler) {
  if (!handler) return false;
  cGateLock lock(&mutex_, -1);
  if (handlers_.find(handler)) return false;
  handlers_.append(handler);
  active_.fetch_add(1, std::memory_order_acq_rel);
  return true;
}

bool cLogManager::handlerRemove(cHandler* handler) {
  if (!handler) return false;
  cGateLock lock(&mutex_, -1);
  auto* n = handlers_.find(handler);
  if (!n) return false;
  if (delivering_ > 0) {
    // A delivery is walking the list on this thread: leave the node linked
    // but empty, and unlink it when the delivery ends.
    n->value = nullptr;
    blanked_ = true;
  } else {
    handlers_.remove(n);
    delete n;
  }
  active_.fetch_sub(1, std::memory_order_acq_rel);
  return true;
}

bool cLogManager::isActive() { return active_.load(std::memory_order_acquire) > 0; }

void cLogManager::log(int channel, int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  logV(channel, level, format, args);
  va_end(args);
}

void cLogManager::logV(int channel, int level, const char* format, va_list arguments) {
  cGateLock lock(&mutex_, -1);
  if (!lock.locked()) return;

  // Formatted once, on the logging thread's stack. A longer message is cut
  // to what the room holds: outside input (names, file contents) can make
  // one, and that must not count as a programming error.
  char text[kBufferSize];
  if (!format || formatC(text, kMessageRoom, format, arguments) < 0) text[0] = 0;
  text[kMessageRoom - 1] = 0;
  Platform::textOneLine(text, std::strlen(text), kMessageRoom);

  struct tDelivery {
    explicit tDelivery(cLogManager* m) : manager(m) { ++manager->delivering_; }
    ~tDelivery() {
      if (--manager->delivering_ == 0 && manager->blanked_) manager->purge();
    }
    cLogManager* manager;
  } delivery(this);

  for (auto* n = handlers_.first(); n;) {
    auto* next = n->nextNode();
    cHandler* handler = n->value;
    if (handler && handler->accepts(channel, level)) handler->write(channel, level, text);
    n = next;
  }
}

void cLogManager::purge() {
  blanked_ = false;
  for (auto it = handlers_.begin(); it != handlers_.end();) {
    if (*it == nullptr)
      it.erase();
    else
      ++it;
  }
}

void cLogHandlerWinDebug::write(int, int, const char* text) { Platform::debugOutput(text); }

bool cLogHandlerAlertBox::accepts(int, int level) { return (level & 1) != 0; }

void cLogHandlerAlertBox::write(int, int, const char* text) { Platform::alertPresent("Alert", text); }

}  // namespace Tarnwick::Util
