// A module file's resource looked up in arbitrary bytes. The first byte
// picks the name looked for; the reader must stay inside the bytes, and
// what it finds must lie inside them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "viewer/module_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* const kNames[][2] = {{"SCENE", "QUAD"}, {"scene", "quad"}, {"TEXT", "NOTE"}, {"", ""}};
  const auto& which = kNames[data[0] % 4];
  const uint8_t* image = data + 1;
  const uint64_t imageSize = size - 1;
  const Tarnwick::Viewer::tModuleRead read = [&](uint64_t offset, void* out, size_t n) {
    if (offset > imageSize || n > imageSize - offset) return false;
    std::memcpy(out, image + offset, n);
    return true;
  };
  std::vector<uint8_t> found;
  std::string error;
  const bool ok = Tarnwick::Viewer::moduleResourceRead(read, imageSize, which[0], which[1], found, error);
  if (ok ? found.size() > imageSize || !error.empty() : !found.empty() || error.empty()) std::abort();
  return 0;
}
