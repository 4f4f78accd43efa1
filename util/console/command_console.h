// The engine's one text console: shows everything the log receives, coloured
// by level, and turns each typed line into the event "Console.Input" and each
// completion request into "Console.Complete" (through cConsoleHooks). It runs
// nothing itself.
#pragma once

#include <memory>

#include "platform/console/console_view.h"
#include "util/console/console_hooks.h"
#include "util/console/text_console.h"
#include "util/system/log.h"

namespace Tarnwick::Util {

// Writes log lines into a console, in a colour per level. Writing only
// queues the text, so the logging thread (holding the log's gate) never
// waits for the console thread.
class cLogHandlerConsole : public cLogManager::cHandler {
 public:
  static constexpr Base::cColour kErrorColour{10, 10, 200, 255};  // red: levels 1 and 2
  static constexpr Base::cColour kNoteColour{10, 200, 10, 255};   // green: levels 4 and 8

  cLogHandlerConsole(int channelMask, int levelMask, cTextConsole* console) noexcept
      : cHandler(channelMask, levelMask), console_(console) {}
  void write(int channel, int level, const char* text) override;

  static Base::cColour colourFor(int level) noexcept;

 private:
  cTextConsole* console_;
};

class cCommandConsole : public cTextConsole {
 public:
  static constexpr int kHistoryLines = 100;
  static constexpr int kLogMask = 0xFFFFF;

  using tViewFactory = std::unique_ptr<Platform::cConsoleView> (*)();

  // With a view from the view factory.
  cCommandConsole();
  explicit cCommandConsole(std::unique_ptr<Platform::cConsoleView> view);
  // Takes the log handler out before the console thread ends, so no log line
  // goes to a window that is going away.
  ~cCommandConsole() override;

  // The process object "CommandConsole": made on first use (window thread
  // started, window hidden), or the one another module published.
  static cCommandConsole* instance();

  // What instance() builds its window with; by default the terminal on
  // standard input and output. Returns the previous factory.
  static tViewFactory viewFactorySet(tViewFactory factory);

  void commandEntered(const char* line) override;
  bool commandComplete(const char* text, std::string& completion, int count) override;

 private:
  cLogHandlerConsole* handler_ = nullptr;
  bool handlerInstalled_ = false;
};

}  // namespace Tarnwick::Util
