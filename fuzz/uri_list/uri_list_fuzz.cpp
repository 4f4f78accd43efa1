// A dropped text/uri-list from arbitrary bytes: every path it gives is a
// local absolute path without a zero byte, at most one per line.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/window/window_x11.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string list(reinterpret_cast<const char*>(data), size);
  const auto paths = Tarnwick::Platform::uriListPaths(list);
  if (paths.size() > size_t(std::count(list.begin(), list.end(), '\n')) + 1) std::abort();
  for (const std::string& path : paths)
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) std::abort();
  return 0;
}
