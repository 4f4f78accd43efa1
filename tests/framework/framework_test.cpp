/*
 * Checks the registries the framework fills before a test runs: commands, the event tree and the
 * tree of serializable types. Lookups go by name, and many results are compared by address, so a
 * second object under a known name would show up. Two tests load and unload a shared module and
 * expect the registries to end as they began. The console tests put listeners on shared events and
 * remove them again, because those events outlive the test. The last of these also follows which
 * thread traces an action handed from the console to a queue.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/console/console_view_memory.h"
#include "util/base/serializable.h"
#include "util/console/command_console.h"
#include "util/console/console_hooks.h"
#include "util/event/builtin.h"
#include "util/event/dispatcher.h"
#include "util/event/event.h"
#include "util/stream/stream.h"

using namespace Tarnwick::Util;

namespace {

TEST(Framework, CommandsOfTheFrameworkAreIndexed) {
  const std::vector<std::pair<const char*, const char*>> commands = {
      {"consoleopen", "Shows the debug/script console"},
      {"consoleclose", "Hides the debug/script console"},
      {"serializables", "List names of all know serializable classes"},
      {"events", "List named events"},
      {"help", "List the built in commands"},
      {"actiontest", "Test that simply dumps the arguments"},
      {"actiontest1", "Another test that simply dumps the arguments"},
  };
  for (const auto& [name, help] : commands) {
    cRefPtr<cActionBuiltin> command = cActionBuiltin::find(name);
    ASSERT_TRUE(command) << name;
    EXPECT_STREQ(command->help(), help);
  }
}

TEST(Framework, EventsOfTheFrameworkAreIndexed) {
  const char* names[] = {
      "Console", "Console.Input", "Console.Complete", "Mouse", "Mouse.Down", "Mouse.Up", "Mouse.Move",
      "Mouse.Wheel", "Mouse.Down.L", "Mouse.Down.M", "Mouse.Down.R", "Mouse.Up.L", "Mouse.Up.M", "Mouse.Up.R",
      "Mouse.Wheel.Up", "Mouse.Wheel.Down", "Mouse.Move.L", "Mouse.Move.M", "Mouse.Move.R", "Mouse.Move.None",
      "Key", "Key.Down", "Key.Up", "Drop", "Drop.Text", "Drop.File", "Drop.File.Unknown", "Drop.File.Script",
      "Drop.File.Image", "Drop.File.Model", "Controller", "ConnectionAction", "Renderer", "Renderer.Invalidate",
      "Renderer.Restore", "Builtin", "Builtin.Add", "Builtin.Remove"};
  for (const char* name : names) EXPECT_EQ(cEvent::find(name)->fullName(), name);
  // The dots in the name give the parents: "Mouse.Down.L" hangs under "Mouse.Down", and that under
  // "Mouse". The last check compares pointers, so walking up the tree and looking up by name must
  // reach the same object.
  cEvent* left = cEvent::find("Mouse.Down.L");
  ASSERT_TRUE(left->parent());
  EXPECT_EQ(left->parent()->fullName(), "Mouse.Down");
  EXPECT_EQ(left->parent()->parent(), cEvent::find("Mouse"));
}

TEST(Framework, TypeTreeOfTheFramework) {
  auto& registry = cSerializableRegistry::instance();
  for (const char* name : {"Serializable", "Serializable.Component", "Serializable.Action",
                           "Serializable.Action.Print", "Serializable.Action.Macro",
                           "Serializable.Action.WithArguments", "Serializable.Action.Builtin",
                           "Serializable.Action.Attribute", "Serializable.Value", "Serializable.Value.Named",
                           "Serializable.Value.Attribute", "Serializable.Connection", "Serializable.Connection.Copy",
                           "Serializable.Connection.CopyNewer", "Serializable.Connection.Action",
                           "Serializable.Connection.Reference", "Serializable.Image", "Serializable.Image.Memory",
                           "Serializable.Value.Named.Bool", "Serializable.Value.Colour",
                           "Serializable.Value.RefNonSerializable", "Serializable.Value.WrapColour",
                           "Serializable.Value.Named.WrapRef", "Serializable.Value.Attribute.Ref"})
    EXPECT_TRUE(registry.find(name)) << name;

  size_t values = 0;
  registry.dump([&](const std::string& name, cSerializableDescription*) {
    // Materials add their own branch of effect parameter values.
    if (name.rfind("Serializable.Value.", 0) == 0 && name.rfind("Serializable.Value.ParameterValue", 0) != 0)
      ++values;
  });
  // Plain, named, wrapped, named wrapped and attribute values, and the
  // "Named" and "Attribute" branches themselves.
  EXPECT_EQ(values, 58u + 58u + 56u + 56u + 56u + 2u);

  // Being in the registry does not mean a type can be created by name: "Serializable.Value" is
  // found above, yet create gives nothing for it.
  EXPECT_FALSE(cSerializable::create("Serializable.Value"));
  EXPECT_FALSE(cSerializable::create("Serializable.Value.WrapBool"));
  EXPECT_TRUE(cSerializable::create("Serializable.Action.Macro"));
}

TEST(Framework, ASecondModuleNeverTakesAFrameworkCommandsName) {
  // Kept as a bare address to compare with later lookups, which shows whether the same object
  // still answers to the name.
  cActionBuiltin* help = cActionBuiltin::find("help").get();
  ASSERT_TRUE(help);
  // The module's static commands are constructed before dlopen returns. One of them is also called
  // "help", which sets up the clash this test is about.
  void* module = dlopen(TW_COMMAND_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(module) << dlerror();
  EXPECT_EQ(cActionBuiltin::find("help").get(), help);
  EXPECT_TRUE(cActionBuiltin::find("modulecommand"));
  dlclose(module);
  // Unloading destroys the module's own "help" too, and that must not take away the framework's
  // entry of the same name.
  EXPECT_EQ(cActionBuiltin::find("help").get(), help);
  EXPECT_FALSE(cActionBuiltin::find("modulecommand"));
}

// Records the "command" argument of every firing.
class cCommandRecorder : public cAction {
 public:
  void execute(cRefPtr<cContext>& context, cEvent* from) override {
    std::string command;
    context->argument("command")->get(command);
    seen.push_back(from->fullName() + ":" + command);
    // With no answer the context gets no result; completeFire then returns false and leaves the
    // caller's string as it was.
    if (answer) context->resultSet(cValueOf<kValueString>::create(std::string(answer)));
  }
  std::vector<std::string> seen;
  const char* answer = nullptr;
};

TEST(Framework, TheConsoleFiresItsEvents) {
  cConsoleHooks* hooks = consoleHooks();
  ASSERT_TRUE(hooks);
  cRefPtr<cCommandRecorder> recorder(new cCommandRecorder);
  // A second reference to the same object, typed as the event's add and remove take it; the first
  // stays typed so that the test can read what was seen.
  cRefPtr<cAction> action(recorder.get());
  cEvent::find("Console")->add(action, nullptr);
  hooks->inputFire("help");
  std::string completion = "unchanged";
  EXPECT_FALSE(hooks->completeFire("he", 0, completion));
  EXPECT_EQ(completion, "unchanged");
  recorder->answer = "help";
  EXPECT_TRUE(hooks->completeFire("he", 0, completion));
  EXPECT_EQ(completion, "help");
  cEvent::find("Console")->remove(action);
  // Input and completion both arrive under the name "Console", the event listened to, so this
  // listener cannot tell them apart by event name.
  EXPECT_EQ(recorder->seen,
            (std::vector<std::string>{"Console:help", "Console:he", "Console:he"}));
}

// An action whose type may close loops, and which notes the threads that
// traced it: the collector of loops reads it through its serialize.
class cTraceWitness : public cAction {
 public:
  cTraceWitness() { loopsMayClose(); }
  cStream& serialize(cStream& stream) override {
    // Serializing can have other purposes, so only a stream that carries a tracer counts as a
    // trace.
    if (stream.tracer()) {
      std::lock_guard<std::mutex> lock(mutex_);
      tracedOn_.push_back(std::this_thread::get_id());
    }
    return cAction::serialize(stream);
  }
  void execute(cRefPtr<cContext>&, cEvent*) override {}
  // Returns a copy made under the lock, so the caller can go through it while another thread may
  // still be adding to the list.
  std::vector<std::thread::id> tracedOn() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tracedOn_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::thread::id> tracedOn_;
};

// A macro that a program listens to "Console.Input" with through a queue:
// the console thread fires the event, hands the macro to the queue and lets
// go of its own copy, which leaves the macro held and so a possible root of
// a loop. It is traced on the thread that owns it (here the test's, in the
// application the user-interface thread), at the end of that thread's next
// hold, never on the console thread, while the owner may be changing it.
TEST(Framework, WhatTheConsoleThreadLetsGoOfIsTracedOnTheThreadThatOwnsIt) {
  // Declared first and so destroyed last: the event is given this queue's address, and the
  // listener is removed before the queue goes.
  cActionDispatcherQueued queue("ConsoleQueue");
  cRefPtr<cTraceWitness> witness(new cTraceWitness);
  cRefPtr<cActionMacro> macro(new cActionMacro);
  macro->actions().push_back(witness);
  cRefPtr<cAction> listener(macro);
  cEvent::find("Console.Input")->add(listener, &queue);

  auto owned = std::make_unique<Tarnwick::Platform::cConsoleViewMemory>();
  // The console takes ownership of the view below, so this pointer is good only while the console
  // lives.
  Tarnwick::Platform::cConsoleViewMemory* view = owned.get();
  {
    cCommandConsole console(std::move(owned));
    console.show();
    console.flush();
    EXPECT_TRUE(view->type("scenenodes\n"));
    // Typing only hands the line over; the test waits here so that the command has been dealt with
    // before the output is flushed.
    view->waitIdle();
    console.flush();
  }
  const auto tracedHereOnly = [&] {
    const std::vector<std::thread::id> threads = witness->tracedOn();
    const std::thread::id here = std::this_thread::get_id();
    // True for an empty list as well, so the first check only rules out a trace on another thread.
    // That a trace happened at all is checked separately after the queue is flushed.
    return std::all_of(threads.begin(), threads.end(), [here](std::thread::id id) { return id == here; });
  };
  EXPECT_TRUE(tracedHereOnly()) << "traced on the console thread";
  // The macro has been queued but not run; it waits for the owning thread to flush.
  EXPECT_EQ(queue.pending(), 1u);

  EXPECT_EQ(queue.flush(), 1);
  EXPECT_FALSE(witness->tracedOn().empty());
  EXPECT_TRUE(tracedHereOnly());
  cEvent::find("Console.Input")->remove(listener);
  listener = nullptr;
  EXPECT_EQ(macro->count(), 1) << "held by the test alone again";
  // One reference is the test's own, the other sits in the macro's list of actions.
  EXPECT_EQ(witness->count(), 2);
}

TEST(Framework, TheRendererPluginAddsOnlyItsOwnCommandsAndTakesThemAway) {
  // Counts are taken relative to this one. If the plugin brought a second set of the framework's
  // commands along, the difference would be more than its own four.
  const int before = cActionBuiltin::commandCount();
  cActionBuiltin* help = cActionBuiltin::find("help").get();
  cEvent* invalidate = cEvent::find("Renderer.Invalidate");
  ASSERT_FALSE(cActionBuiltin::find("gldescription"));
  void* plugin = dlopen(TW_RENDERER_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(plugin) << dlerror();
  // "gldescription" and the three effect commands.
  EXPECT_EQ(cActionBuiltin::commandCount(), before + 4);
  for (const char* name : {"gldescription", "gleffects", "glshoweffect", "gldumppasses"})
    EXPECT_TRUE(cActionBuiltin::find(name)) << name;
  EXPECT_EQ(cActionBuiltin::find("help").get(), help);
  // The same address before, during and after the load means the plugin uses the framework's event
  // and does not replace it or take it away.
  EXPECT_EQ(cEvent::find("Renderer.Invalidate"), invalidate);
  dlclose(plugin);
  EXPECT_EQ(cActionBuiltin::commandCount(), before);
  for (const char* name : {"gldescription", "gleffects", "glshoweffect", "gldumppasses"})
    EXPECT_FALSE(cActionBuiltin::find(name)) << name;
  EXPECT_EQ(cActionBuiltin::find("help").get(), help);
  EXPECT_EQ(cEvent::find("Renderer.Invalidate"), invalidate);
}

}  // namespace
