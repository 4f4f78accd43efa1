// Sets the environment a test program asks for (TW_TEST_ENVIRONMENT,
// VAR=VALUE words) before any test runs; variables already set are kept.
#include <cstdlib>
#include <string>

namespace {

const bool applied = [] {
  const std::string lines = TW_TEST_ENVIRONMENT;
  size_t at = 0;
  while (at < lines.size()) {
    size_t end = lines.find(' ', at);
    if (end == std::string::npos) end = lines.size();
    const std::string line = lines.substr(at, end - at);
    const size_t equals = line.find('=');
    if (equals != std::string::npos) setenv(line.substr(0, equals).c_str(), line.substr(equals + 1).c_str(), 0);
    at = end + 1;
  }
  return true;
}();

}  // namespace
