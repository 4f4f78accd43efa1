// The framework's own registrations, made while the module loads: the
// console's events and commands, the commands of the object model, and the
// wiring of the command console to the named events.
//
// Everything here is reached through function-local statics called in one
// place, in one order, so the order holds whatever order the linker gives
// the module's files. Types, values, input, connection and renderer events
// register from their own files; their registries do not depend on order
// (the serializable registry completes lazily, and the first registration of
// a name wins in the shared indexes).
#include <string>

#include "util/console/console_hooks.h"
#include "util/event/builtin.h"
#include "util/event/event.h"
#include "util/system/log.h"

namespace Tarnwick::Util {

namespace {

cEvent* consoleEvent() {
  static cEventNamed event(kConsoleEvent);
  return &event;
}
cEvent* consoleInputEvent() {
  static cEventNamed event(kConsoleEvent, "Input");
  return &event;
}
cEvent* consoleCompleteEvent() {
  static cEventNamed event(kConsoleEvent, "Complete");
  return &event;
}

// Turns typed lines and completion requests into the console's events.
// Nothing in the engine listens to "Console.Input": scripts and scene files
// subscribe commands to it.
class cConsoleEvents final : public cConsoleHooks {
 public:
  ~cConsoleEvents() override {
    if (consoleHooks() == this) consoleHooksSet(nullptr);
  }

  void inputFire(const char* line) override {
    cRefPtr<cContext> context(
        new cContext(cValueOf<kValueString, cValueNamed>::create(kConsoleCommandArgument, std::string(line ? line : ""))));
    cEvent::find(kConsoleInputEvent)->fireNow(context);
  }

  bool completeFire(const char* text, int count, std::string& completion) override {
    cRefPtr<cContext> context(new cContext(cContext::tArguments{
        cValueOf<kValueString, cValueNamed>::create(kConsoleCommandArgument, std::string(text ? text : "")),
        cValueOf<kValueInt, cValueNamed>::create(kConsoleCountArgument, count)}));
    cEvent::find(kConsoleCompleteEvent)->fireNow(context);
    std::string result;
    if (!context->result() || !context->result()->get(result)) return false;
    completion = result;
    return true;
  }
};

void consoleRun(const char* name) {
  for (const cConsoleCommand& command : consoleCommands())
    if (std::string(command.name) == name) command.run();
}

void consoleOpen(cRefPtr<cContext>&, cEvent*) { consoleRun("consoleopen"); }
void consoleClose(cRefPtr<cContext>&, cEvent*) { consoleRun("consoleclose"); }

const char* consoleHelp(const char* name) {
  for (const cConsoleCommand& command : consoleCommands())
    if (std::string(command.name) == name) return command.help;
  return "";
}

bool registerFramework() {
  consoleEvent();
  consoleInputEvent();
  consoleCompleteEvent();
  static cActionBuiltin open("consoleopen", consoleHelp("consoleopen"), &consoleOpen);
  static cActionBuiltin close("consoleclose", consoleHelp("consoleclose"), &consoleClose);
  static cConsoleEvents hooks;
  consoleHooksSet(&hooks);

  registerObjectModelCommands();
  return true;
}

[[maybe_unused]] const bool registered = registerFramework();

}  // namespace

}  // namespace Tarnwick::Util
