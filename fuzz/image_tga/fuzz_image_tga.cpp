// LoadTGA over arbitrary bytes.
#include "fuzz/support/image_loader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The loader is a template argument, so the shared harness binds it at compile time.
  return Tarnwick::Fuzz::imageLoaderFuzz<Tarnwick::Util::LoadTGA>(data, size);
}
