// Where the command console meets the event and command systems.
//
// The console fires "Console.Input" and "Console.Complete" and contributes
// the commands "consoleopen" and "consoleclose", but the events and the
// command index live in the object model. The object model installs one
// cConsoleHooks at start-up (firing the real events) and registers the
// entries of consoleCommands() as built-in commands; until then typed lines
// reach no one and completion always fails.
#pragma once

#include <span>
#include <string>

namespace Tarnwick::Util {

// The console's events and their argument names.
inline constexpr const char* kConsoleEvent = "Console";
inline constexpr const char* kConsoleInputEvent = "Console.Input";
inline constexpr const char* kConsoleCompleteEvent = "Console.Complete";
inline constexpr const char* kConsoleCommandArgument = "command";
inline constexpr const char* kConsoleCountArgument = "count";

class cConsoleHooks {
 public:
  virtual ~cConsoleHooks() = default;
  // Fires "Console.Input" with one argument, "command" (String) = line.
  virtual void inputFire(const char* line) = 0;
  // Fires "Console.Complete" with "command" (String) = text and "count"
  // (Int) = count. True with `completion` set when the returned context holds
  // a result that converts to text; otherwise false and `completion` as it was.
  virtual bool completeFire(const char* text, int count, std::string& completion) = 0;
};

// Installs the hooks (null removes them); the caller keeps ownership and
// keeps them alive while installed. Returns the previous hooks.
cConsoleHooks* consoleHooksSet(cConsoleHooks* hooks);
cConsoleHooks* consoleHooks();

// A console command: its name, its help text and what it does. Both ignore
// any arguments.
struct cConsoleCommand {
  const char* name;
  const char* help;
  void (*run)();
};

// "consoleopen" and "consoleclose".
std::span<const cConsoleCommand> consoleCommands();

}  // namespace Tarnwick::Util
