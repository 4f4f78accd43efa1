// One image loader over arbitrary bytes: it must give a picture or an empty
// image, and every byte of the picture it gives must be readable.
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/image/load_image.h"
#include "util/store/file_memory.h"

namespace Tarnwick::Fuzz {

template <class Loader>
int imageLoaderFuzz(const uint8_t* data, size_t size) {
  using namespace Util;
  if (size > (1u << 24)) return 0;
  cRefPtr<cFile> file(new cFileMemory(data, unsigned(size)));
  Loader image(file.get());
  const uint8_t* pixels = image.pixels();
  if (!pixels) {
    // A size without pixels would send callers past the end of nothing.
    if (image.width() != 0 || image.height() != 0) __builtin_trap();
    return 0;
  }
  volatile unsigned sum = 0;
  const size_t bytes = size_t(image.rowStride()) * size_t(image.height());
  for (size_t i = 0; i < bytes; ++i) sum = sum + pixels[i];
  return 0;
}

}  // namespace Tarnwick::Fuzz
