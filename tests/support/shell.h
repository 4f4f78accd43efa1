// Shell commands run from tests (through /bin/sh), mostly the outside tools
// whose answers the tests compare against. Each shell is a child of the
// test's process as tests/support/child_process.h starts them: it and every
// command it starts end with the test's process.
#pragma once

#include <string>
#include <utility>

#include "tests/support/child_process.h"

namespace Tarnwick::Test {

// Runs `command`: its wait status as std::system and pclose report it (-1
// when it could not start), and what it printed on standard output in
// `output` if given (else that is dropped).
inline int shellRun(const std::string& command, std::string* output = nullptr) {
  cChild shell;
  shell.toUs(1);
  if (!shell.start({"/bin/sh", "-c", command})) return -1;
  std::string text = shell.readAll();
  const int status = shell.wait();
  if (output) *output = std::move(text);
  return status;
}

// What `command` printed on standard output, whatever its exit status.
inline std::string shellOutput(const std::string& command) {
  std::string output;
  shellRun(command, &output);
  return output;
}

}  // namespace Tarnwick::Test
