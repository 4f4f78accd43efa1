// Registry hive text from arbitrary bytes. What a hive rewrites to must read
// back as itself: a second rewrite changes nothing, so no text survives a
// save that would parse into something else on the next load.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/system/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using Tarnwick::Platform::registryHiveRewrite;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string once = registryHiveRewrite(text);
  if (registryHiveRewrite(once) != once) std::abort();
  return 0;
}
