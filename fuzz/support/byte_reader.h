// Fuzz input read as a stream of choices: past its end every read gives 0,
// so a short input still makes a whole, if plain, run.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Tarnwick::Fuzz {

struct tByteReader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t byte() { return at < size ? data[at++] : 0; }
  // n bytes, little-endian.
  uint64_t bytes(int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint64_t{byte()} << (8 * i);
    return v;
  }
  bool more() const { return at < size; }
};

}  // namespace Tarnwick::Fuzz
