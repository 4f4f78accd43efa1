// Built-in commands: static actions with a fixed name and a help text, kept
// in a process-wide index where both modules' commands are found by name,
// listed by "help" and announced by "Builtin.Add".
#pragma once

#include <string>

#include "util/event/action.h"
#include "util/event/event.h"
#include "util/system/process_pointers.h"

namespace Tarnwick::Util {

class cActionBuiltin : public cAction {
 public:
  using tCallback = void (*)(cRefPtr<cContext>& context, cEvent* from);

  // Enters the index under `name` unless a command (of either module) holds
  // that name already; a command that enters is announced by "Builtin.Add".
  cActionBuiltin(const char* name, const char* help, tCallback callback);
  ~cActionBuiltin() override;

  // A static object: its count never deletes it.
  void destroy() override {}
  cSerializableDescription* serializableDescription() const override;
  void execute(cRefPtr<cContext>& context, cEvent* from) override;

  const char* name() const { return name_; }
  const char* help() const { return help_; }
  // Whether this object is the one the index holds under its name.
  bool indexed() const { return nameValue_.get() != nullptr; }

  // The indexed command of that name, or null.
  static cRefPtr<cActionBuiltin> find(const char* name);
  // The i-th indexed command in ascending name order, or null.
  static cRefPtr<cActionBuiltin> at(int i);
  static int commandCount();

 private:
  const char* name_;
  const char* help_;
  cRefPtr<cValue> nameValue_;
  cRefPtr<cContext> announcement_;
  tCallback callback_;
};

template <>
struct tGlobalIndexName<cActionBuiltin> {
  static constexpr const char* value = "cGlobalIndex<cActionBuiltin>";
};

// "Serializable.Action.Builtin": a command is stored by its name and loads
// as the indexed command of that name (never a new object).
class cSerializableDescriptionActionBuiltin : public cSerializableDescription {
 public:
  using cSerializableDescription::cSerializableDescription;
  void serializeContents(cStream& stream, cSerializable* object) override;
  cRefPtr<cSerializable> create(cStream& stream) override;
};

// The command events; each is the event already in the index (perhaps the
// other module's) or else this module's own.
cEvent* builtinEvent();
cEvent* builtinAddEvent();
cEvent* builtinRemoveEvent();

// The framework's own commands, each made on first call (the module's
// registrations call them at load, in their order).
cActionBuiltin* commandSerializables();
cActionBuiltin* commandEvents();
cActionBuiltin* commandHelp();
cActionBuiltin* commandActionTest();
cActionBuiltin* commandActionTest1();
// All of the above and the command events, in the order a module registers
// them.
void registerObjectModelCommands();

// Reads one named argument of a command's context as text:
//   std::string file; tArgument(context, "file") >> file;
// The text stays as it was (and failed() is set) when the context has no
// argument of that name or it does not convert to text.
struct tArgument {
  tArgument(cContext* context, const char* name) : context(context), name(name ? name : "") {}
  tArgument& operator>>(std::string& text);

  cContext* context;
  int position = 0;
  std::string name;
  bool failed = false;
};

}  // namespace Tarnwick::Util
