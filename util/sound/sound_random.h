// The sound system's random numbers: 15-bit values from the linear
// congruential generator of the classic C runtime, so a given seed always
// plays the same variants and offsets.
#pragma once

#include <cstdint>

namespace Tarnwick::Util {

class cSoundRandom {
 public:
  explicit cSoundRandom(uint32_t seed = 1) : state_(seed) {}
  void seed(uint32_t seed) { state_ = seed; }
  // 0..32767.
  int next() {
    state_ = state_ * 214013u + 2531011u;
    return int((state_ >> 16) & 0x7fffu);
  }

 private:
  uint32_t state_;
};

}  // namespace Tarnwick::Util
