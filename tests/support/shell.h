// Shell commands run from tests (through /bin/sh), mostly the outside tools
// whose answers the tests compare against.
#pragma once

#include <cstdio>
#include <string>
#include <utility>

namespace Tarnwick::Test {

// Runs `command`: its exit status as pclose reports it (-1 when it could
// not start), and what it printed on standard output in `output` if given.
inline int shellRun(const std::string& command, std::string* output = nullptr) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::string text;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
  const int status = ::pclose(pipe);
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
