// Pick handlers: what the application asks, last added first, about the
// pointer each frame until one consumes it.
#pragma once

namespace Tarnwick::Scene {

class cPicker {
 public:
  virtual ~cPicker() = default;
  // x and y run from -1 to 1 over the target (y downwards); true when the
  // handler consumed the pointer.
  virtual bool pick(float x, float y, bool primary, bool secondary, bool control) = 0;
};

}  // namespace Tarnwick::Scene
