/*
 * Keeps the built-in commands and the events about them. Constructing a command enters it in the
 * shared index if its name is free, then announces it. Streams hold only a command's name, which
 * is looked up in that index on loading, and the listing commands walk the same kind of index. The
 * framework's own commands and events are function-local statics, so calling their functions is
 * what registers them.
 */
#include "util/event/builtin.h"

#include "util/stream/stream.h"
#include "util/system/log.h"

namespace Tarnwick::Util {

namespace {

using tIndex = cGlobalIndex<cActionBuiltin>;

// Function-local, so it is constructed in time even if another file's static initialiser asks for
// it first.
cSerializableDescriptionActionBuiltin& builtinDescription() {
  static cSerializableDescriptionActionBuiltin description("Builtin", &cAction::description_, nullptr);
  return description;
}

// Registers the description with the module, not only at first use.
[[maybe_unused]] cSerializableDescription* const builtinDescriptionAtLoad = &builtinDescription();

// The event already in the index under `fullName`, else the one `make`
// constructs (this module's function-local static).
template <class F>
cEvent* sharedEvent(const char* fullName, F make) {
  // The lookup comes first because calling make constructs the static; when another event holds
  // the name, this call makes none. Without an index the module uses its own event.
  if (cGlobalIndex<cEvent>* index = cGlobalIndex<cEvent>::instance())
    if (cEvent* found = index->find(fullName)) return found;
  return make();
}

}  // namespace

cEvent* builtinEvent() {
  return sharedEvent("Builtin", [] {
    static cEventNamed event("Builtin");
    return &event;
  });
}

cEvent* builtinAddEvent() {
  return sharedEvent("Builtin.Add", [] {
    static cEventNamed event("Builtin", "Add");
    return &event;
  });
}

cEvent* builtinRemoveEvent() {
  return sharedEvent("Builtin.Remove", [] {
    static cEventNamed event("Builtin", "Remove");
    return &event;
  });
}

cActionBuiltin::cActionBuiltin(const char* name, const char* help, tCallback callback)
    : name_(name ? name : ""), help_(help ? help : ""), callback_(callback) {
  tIndex* index = tIndex::instance();
  // A command that finds its name taken stops here: it has no name value, so indexed() is false,
  // and it is neither announced nor given the extra reference. Its execute still works when called
  // directly.
  if (!index || index->find(name_)) return;
  // Entered before the announcement, so a listener to "Builtin.Add" can already find the command
  // by name.
  index->add(name_, this);
  // Called only so that the event exists; nothing is fired.
  builtinRemoveEvent();
  // Also the mark that indexed() tests, so it is set only after the name has been entered.
  nameValue_ = cValueOf<kValueString, cValueNamed>::create("name", std::string(name_));
  debugTrace("Event name which was stored is: %s\n", name_);
  // A command with an empty or null name is indexed under "" but not announced.
  if (*name_) {
    announcement_ = new cContext(nameValue_);
    builtinAddEvent()->fire(Base::tTime(0), announcement_);
  }
  addRef();  // never back to 0
}

cActionBuiltin::~cActionBuiltin() {
  // Only the command the index holds under this name takes the entry away,
  // so a plug-in's unloaded commands never stay behind in the index.
  if (indexed())
    if (tIndex* index = tIndex::instance()) index->remove(name_, this);
  announcement_ = nullptr;
  nameValue_ = nullptr;
}

cSerializableDescription* cActionBuiltin::serializableDescription() const { return &builtinDescription(); }

void cActionBuiltin::execute(cRefPtr<cContext>& context, cEvent* from) {
  if (callback_) callback_(context, from);
}

cRefPtr<cActionBuiltin> cActionBuiltin::find(const char* name) {
  tIndex* index = tIndex::instance();
  return index && name ? index->find(name) : nullptr;
}

cRefPtr<cActionBuiltin> cActionBuiltin::at(int i) {
  tIndex* index = tIndex::instance();
  return index ? index->at(i) : nullptr;
}

int cActionBuiltin::commandCount() {
  tIndex* index = tIndex::instance();
  return index ? index->count() : 0;
}

void cSerializableDescriptionActionBuiltin::serializeContents(cStream& stream, cSerializable* object) {
  auto* command = dynamic_cast<cActionBuiltin*>(object);
  // An object that is not a built-in command is written as an empty name, which keeps the stream's
  // layout the same.
  std::string name = command ? command->name() : "";
  stream.serialize(name);
}

cRefPtr<cSerializable> cSerializableDescriptionActionBuiltin::create(cStream& stream) {
  std::string name;
  stream.serialize(name);
  // Null when no command of that name is indexed at this moment, so commands must be registered
  // before data naming them is loaded.
  return cActionBuiltin::find(name.c_str());
}

tArgument& tArgument::operator>>(std::string& text) {
  // A missing argument comes back as a Void value, not null, hence the type test below.
  cRefPtr<cValue> value = context ? context->argument(name.c_str()) : nullptr;
  // Converted into a local first, so a failed conversion cannot leave a partial result in the
  // caller's text. A later success does not clear the failed flag.
  std::string read;
  if (value && value->typeId() != kValueVoid && value->get(read)) text = std::move(read);
  else failed = true;
  return *this;
}

namespace {

// Entries that come back null are skipped but keep their number. Index 7 with the name "help"
// prints as "  7: help", the name padded to 32 columns before its help text.
void help(cRefPtr<cContext>&, cEvent*) {
  const int n = cActionBuiltin::commandCount();
  logInfo("%d builtin actions:\n", n);
  for (int i = 0; i < n; ++i)
    if (cRefPtr<cActionBuiltin> command = cActionBuiltin::at(i))
      logInfo("%3d: %-32s %s\n", i, command->name(), command->help());
}

// Each line gives position, listener count and full name, and goes to the debug trace rather than
// the log.
void events(cRefPtr<cContext>&, cEvent*) {
  cGlobalIndex<cEvent>* index = cGlobalIndex<cEvent>::instance();
  const int n = index ? index->count() : 0;
  for (int i = 0; i < n; ++i)
    if (cEvent* event = index->at(i))
      debugTrace("%4d: %2d %s\n", i, event->listenerCount(), event->fullName().c_str());
}

void serializables(cRefPtr<cContext>&, cEvent*) {
  // Completes the registry; its listing is for a debugger.
  cSerializableRegistry::instance().dump([](const std::string&, cSerializableDescription*) {});
}

void actionTest(const char* label, cRefPtr<cContext>& context, cEvent* from) {
  // Only a run started by an event has a source. An empty context with the label "actiontest"
  // prints "actiontest: Arguments[]", followed by " From[...]" with the event's full name if there
  // is one.
  const std::string source = from ? " From[" + from->fullName() + "]" : std::string();
  logInfo("%s: %s%s\n", label, context ? context->toString().c_str() : "", source.c_str());
}

void actiontest(cRefPtr<cContext>& context, cEvent* from) { actionTest("actiontest", context, from); }
void actiontest1(cRefPtr<cContext>& context, cEvent* from) { actionTest("actiontest1", context, from); }

}  // namespace

// The framework's own commands; their registration order is set with the
// other registrations of the module (see registrations.cpp).
cActionBuiltin* commandSerializables() {
  static cActionBuiltin command("serializables", "List names of all know serializable classes", &serializables);
  return &command;
}
cActionBuiltin* commandEvents() {
  static cActionBuiltin command("events", "List named events", &events);
  return &command;
}
cActionBuiltin* commandHelp() {
  static cActionBuiltin command("help", "List the built in commands", &help);
  return &command;
}
cActionBuiltin* commandActionTest() {
  static cActionBuiltin command("actiontest", "Test that simply dumps the arguments", &actiontest);
  return &command;
}
cActionBuiltin* commandActionTest1() {
  static cActionBuiltin command("actiontest1", "Another test that simply dumps the arguments", &actiontest1);
  return &command;
}

}  // namespace Tarnwick::Util

namespace Tarnwick::Util {

// The first command to enter the index already brings the Remove and Add events into being from
// its constructor, so the order of the calls here is not quite the order of creation.
void registerObjectModelCommands() {
  commandSerializables();
  commandEvents();
  builtinEvent();
  builtinAddEvent();
  builtinRemoveEvent();
  commandHelp();
  commandActionTest();
  commandActionTest1();
}

}  // namespace Tarnwick::Util
