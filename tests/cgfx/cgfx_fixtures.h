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
  std::string command = "cpp -undef -nostdinc -w '" + cgfxFixturePath(name) + "'";
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  std::string text;
  if (!pipe) return text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << command;
  return text;
}

}  // namespace Tarnwick::Test
