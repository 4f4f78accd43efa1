// The engine's log. A call names a channel and a level; the log manager
// formats the message once, under its gate, and hands the text to every
// installed handler that accepts that channel and level, in the order the
// handlers were added. Almost all code calls the two shorthands.
//
// Levels: 1 alert, 2 errors and warnings, 4 and 8 (no shorthand), 16
// information. Channels are bits too; the shorthands use channel 1.
//
// A message is one line, as the handlers get it: it ends with its line end
// (the format's own, or one the log adds), and every control character
// before it but the tab shows as an escape ("\n", "\x1b"): the names and
// texts from outside that messages carry (file and save names, command
// arguments, what scene files hold) can neither forge a line nor send a
// terminal a command. A text of several lines (a listing, a dump) is
// logged a line at a time.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <string>

#include "util/system/gate.h"
#include "util/system/list.h"

namespace Tarnwick::Util {

// Channel 1, level 16 (information).
void logInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Channel 1, level 2 (errors and warnings).
void logError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Channel 1, level 16, one message for each line of `text` (a listing, a
// dump of several lines).
void logInfoLines(const std::string& text);

// Whether the `count`th time of a message that may repeat is one to log:
// the first and then each power of two, so that what a scene asks for at
// every frame leaves a line now and then.
constexpr bool logThinned(uint64_t count) { return count != 0 && (count & (count - 1)) == 0; }

class cLogManager {
 public:
  class cHandler {
   public:
    cHandler(int channelMask, int levelMask) noexcept : channelMask_(channelMask), levelMask_(levelMask) {}
    virtual ~cHandler() = default;
    virtual void write(int channel, int level, const char* text) = 0;
    virtual bool accepts(int channel, int level) {
      return (level & levelMask_) != 0 && (channel & channelMask_) != 0;
    }
    int channelMask() const noexcept { return channelMask_; }
    int levelMask() const noexcept { return levelMask_; }

   protected:
    int channelMask_;
    int levelMask_;
  };

  // The message buffer; a message keeps at most kMessageRoom - 1 characters,
  // its line end included, and longer ones are cut.
  static constexpr int kBufferSize = 16384;
  static constexpr int kMessageRoom = 16128;
  // What the shorthands write themselves when no handler is installed.
  static constexpr int kFallbackSize = 512;

  cLogManager();

  // Appends a handler, which the manager owns from now on. False (and
  // nothing owned) for null or for a handler already installed.
  virtual bool handlerAdd(cHandler* handler);
  // Takes a handler out (the caller owns it again); false when it is not
  // installed. A handler may remove itself or another while it writes.
  virtual bool handlerRemove(cHandler* handler);
  // At least one handler is installed.
  virtual bool isActive();
  virtual void log(int channel, int level, const char* format, ...) __attribute__((format(printf, 4, 5)));
  virtual void logV(int channel, int level, const char* format, va_list arguments)
      __attribute__((format(printf, 4, 0)));
  // Deletes every handler still installed. The process-wide manager's
  // destruction also switches this module's shorthands to the fallback.
  virtual ~cLogManager();

  cLogManager(const cLogManager&) = delete;
  cLogManager& operator=(const cLogManager&) = delete;

  // The process-wide manager ("LogManager" in the process table), shared by
  // every module; null once this module's manager is going away.
  static cLogManager* instance();

  cGateMutex& mutex() noexcept { return mutex_; }

 private:
  void purge();

  cGateMutex mutex_;
  cList<cHandler*> handlers_;
  std::atomic<int> active_{0};
  // Nesting of deliveries on the thread that holds the gate; removals during
  // a delivery only blank their node until it ends.
  int delivering_ = 0;
  bool blanked_ = false;
};

// Writes every accepted message to the debugger output.
class cLogHandlerWinDebug : public cLogManager::cHandler {
 public:
  cLogHandlerWinDebug(int channelMask, int levelMask) noexcept : cHandler(channelMask, levelMask) {}
  void write(int channel, int level, const char* text) override;
};

// Shows alert-level messages (level 1, whatever the masks) through the
// platform's alert presenter, captioned "Alert". The presenter never blocks
// a headless run; a host with a display installs one that shows a box.
class cLogHandlerAlertBox : public cLogManager::cHandler {
 public:
  cLogHandlerAlertBox(int channelMask, int levelMask, void* owner = nullptr) noexcept
      : cHandler(channelMask, levelMask), owner_(owner) {}
  bool accepts(int channel, int level) override;
  void write(int channel, int level, const char* text) override;
  void* owner() const noexcept { return owner_; }

 private:
  void* owner_;  // kept, never used: alerts have no owner window
};

}  // namespace Tarnwick::Util
