// The control library as a host loads it: every command it registers is
// announced through "Builtin.Add" while it loads, in registration order.
// This program registers no command of its own, so the library's commands
// all enter the shared index, and "Builtin.Add" is this program's event,
// which the library finds by name and fires.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/application/command_table.h"
#include "util/event/builtin.h"
#include "util/event/event.h"

namespace Tarnwick::Test {
namespace {

using Util::cRefPtr;

// Notes the name of every command announced.
class cAnnounced : public Util::cAction {
 public:
  void execute(cRefPtr<Util::cContext>& context, Util::cEvent*) override {
    std::string name;
    if (context && context->argument("name")->get(name)) names.push_back(name);
  }
  std::vector<std::string> names;
};

TEST(ApplicationCommandOrder, TheLibraryRegistersTheApplicationsCommandsInOrder) {
  cRefPtr<cAnnounced> announced(new cAnnounced);
  cRefPtr<Util::cAction> action(announced.get());
  Util::builtinAddEvent()->add(action, nullptr);
  void* library = dlopen(TW_CONTROL_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(library) << dlerror();
  Util::builtinAddEvent()->remove(action);

  std::vector<std::string> expected, registered;
  for (const tCommandRow& row : kApplicationCommands) {
    expected.push_back(row.name);
    const cRefPtr<Util::cActionBuiltin> command = Util::cActionBuiltin::find(row.name);
    EXPECT_TRUE(command) << row.name;
    if (command) {
      EXPECT_STREQ(command->help(), row.help);
    }
  }
  for (const std::string& name : announced->names)
    if (std::find(expected.begin(), expected.end(), name) != expected.end()) registered.push_back(name);
  EXPECT_EQ(registered, expected);
  // The framework's commands come first, the others after the application's.
  ASSERT_FALSE(announced->names.empty());
  EXPECT_EQ(announced->names.front(), "consoleopen");
  // The library stays loaded, as it does in a host, until the program ends.
}

}  // namespace
}  // namespace Tarnwick::Test
