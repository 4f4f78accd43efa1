/*
 * Answers which keys are held and where the cursor is through one installed source, or through an
 * idle one that reports nothing held when none is installed. The installed pointer is swapped but
 * not owned, so whoever installs a source must put another in its place before ending it. The
 * scripted source answers from values that test code sets.
 */
#include "platform/window/key_mouse.h"

#include <algorithm>
#include <utility>

namespace Tarnwick::Platform {

namespace {

// Nothing held, a cursor that stays at the origin.
class cKeyMouseStateIdle final : public cKeyMouseState {
 public:
  void keysRead(std::span<const int32_t>, std::span<bool> down) override { std::ranges::fill(down, false); }
  bool cursorPosition(int32_t&, int32_t&) override { return false; }
  void cursorPositionSet(int32_t, int32_t) override {}
  void cursorShow(bool) override {}
};

cKeyMouseState* installed = nullptr;

bool inRange(int32_t key) { return key > 0 && key < 256; }

}  // namespace

cKeyMouseState& keyMouseState() noexcept {
  static cKeyMouseStateIdle idle;
  return installed ? *installed : idle;
}

cKeyMouseState* keyMouseStateSet(cKeyMouseState* state) noexcept { return std::exchange(installed, state); }

void cKeyMouseStateScripted::keysRead(std::span<const int32_t> keys, std::span<bool> down) {
  // Codes outside 1 to 255 read as not held, so a code of 256 cannot index past the bitset.
  for (size_t i = 0; i < keys.size() && i < down.size(); ++i) down[i] = inRange(keys[i]) && keys_[size_t(keys[i])];
}

bool cKeyMouseStateScripted::cursorPosition(int32_t& x, int32_t& y) {
  x = x_;
  y = y_;
  return true;
}

void cKeyMouseStateScripted::cursorPositionSet(int32_t x, int32_t y) {
  x_ = x;
  y_ = y;
  ++sets_;
}

void cKeyMouseStateScripted::cursorShow(bool show) {
  if (!show)
    ++hidden_;
  else if (hidden_ > 0)
    --hidden_;
}

void cKeyMouseStateScripted::keySet(int32_t key, bool down) {
  if (inRange(key)) keys_[size_t(key)] = down;
}

}  // namespace Tarnwick::Platform
