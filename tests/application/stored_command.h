// A built-in command with text arguments bound in front, as a scene file
// stores it in a listener, a time event or a connection (the demo stores
// its "highlight" so).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/application/application_commands.h"
#include "util/event/action.h"
#include "util/event/builtin.h"
#include "util/value/value.h"

namespace Tarnwick::Test {

inline Util::cRefPtr<Util::cAction> commandWith(const char* name, const std::vector<std::string>& arguments) {
  Scene::applicationCommands();
  Util::cRefPtr<Util::cActionBuiltin> command = Util::cActionBuiltin::find(name);
  EXPECT_TRUE(command) << name;
  std::vector<Util::cRefPtr<Util::cValue>> values;
  for (const std::string& a : arguments) values.push_back(Util::cValueOf<Util::kValueString>::create(a));
  return Util::cRefPtr<Util::cAction>(
      new Util::cActionWithArguments(Util::cRefPtr<Util::cAction>(command.get()), values));
}

}  // namespace Tarnwick::Test
