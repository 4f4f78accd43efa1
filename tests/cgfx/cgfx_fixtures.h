// Fixture effects for the effect runtime tests: read as they are, or run
// through the system's C preprocessor as the renderer preprocesses effect
// text before compiling it (its line markers then position listings).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/shell.h"

namespace Tarnwick::Test {

inline std::string cgfxFixturePath(const std::string& name) {
  const char* dir = std::getenv("TW_SOURCE_DIR");
  return std::string(dir ? dir : ".") + "/tests/fixtures/cgfx/" + name;
}

inline std::string cgfxFixture(const std::string& name) {
  std::ifstream in(cgfxFixturePath(name), std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string cgfxPreprocessed(const std::string& name) {
  const std::string command = "cpp -undef -nostdinc -w '" + cgfxFixturePath(name) + "'";
  std::string text;
  EXPECT_EQ(shellRun(command, &text), 0) << command;
  return text;
}

}  // namespace Tarnwick::Test
