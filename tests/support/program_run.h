// A test that runs programs as a user runs them, from a shell, each test in
// a temporary folder of its own that also takes what the program prints.
// The shell and what it runs end with the test's process.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/shell.h"

namespace Tarnwick::Test {

struct tRun {
  int status = -1;  // the exit status; -1 when the program did not exit
  std::string out, err;
};

inline std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ProgramRun : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tw_run_XXXXXX").string();
    ASSERT_TRUE(mkdtemp(pattern.data()));
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Runs the shell command line (environment assignments may lead it).
  tRun shell(const std::string& command) {
    const int status = shellRun(command + " >'" + (dir_ / "out").string() + "' 2>'" + (dir_ / "err").string() + "'");
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, fileText(dir_ / "out"), fileText(dir_ / "err")};
  }

  std::filesystem::path dir_;
};

}  // namespace Tarnwick::Test
