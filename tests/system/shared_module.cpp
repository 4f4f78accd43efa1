// A module with its own build of the foundation, loaded twice (A and B) by
// the module tests to see that both share one process table and log.
#include <string>

#include "platform/system/debug_output.h"
#include "util/base/export.h"
#include "util/system/log.h"
#include "util/system/module.h"
#include "util/system/process_pointers.h"

using namespace Tarnwick;
using namespace Tarnwick::Util;

namespace {

std::string journal_;

class cJournalHandler : public cLogManager::cHandler {
 public:
  cJournalHandler() : cHandler(0xfffff, 0xfffff) {}
  void write(int, int level, const char* text) override {
    journal_ += TW_MODULE_NAME ":" + std::to_string(level) + ":" + text;
  }
};

cJournalHandler* handler_ = nullptr;

// Logs from this module's static destruction, after its log manager died.
struct tLateLogger {
  ~tLateLogger() { logError("late from %s\n", TW_MODULE_NAME); }
};

}  // namespace

TW_EXPORT void modLog(const char* text) { logInfo("%s", text); }

TW_EXPORT bool modHandlerInstall() {
  if (handler_) return false;
  handler_ = new cJournalHandler;
  return cLogManager::instance()->handlerAdd(handler_);
}

TW_EXPORT bool modHandlerRemove() {
  if (!handler_ || !cLogManager::instance()->handlerRemove(handler_)) return false;
  delete handler_;
  handler_ = nullptr;
  return true;
}

TW_EXPORT const char* modJournal() { return journal_.c_str(); }
TW_EXPORT const void* modLogManager() { return cLogManager::instance(); }
TW_EXPORT const void* modTable() { return cProcessPointers::instance(); }
TW_EXPORT bool modIsCreator() { return cProcessPointers::isCreator(); }

TW_EXPORT void modDebugCapture(Platform::tDebugOutputHook hook, void* user) {
  Platform::debugOutputHookSet(hook, user);
}

// Must be called before this module first logs, so that the late logger is
// destroyed after the log manager.
TW_EXPORT void modArmLateLog() { static tLateLogger late; }

TW_EXPORT const char* modDirectory() {
  static std::string directory;
  directory = moduleDirectory();
  return directory.c_str();
}
