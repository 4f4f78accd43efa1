// cProgress: what a long operation (loading or saving a scene, capturing a
// movie) reports its advance to, and asks whether to stop. The host's
// loaders derive from it; every caller accepts a null progress object.
#pragma once

namespace Tarnwick::Util {

class cProgress {
 public:
  virtual ~cProgress() = default;

  // The operation cannot be done, and why, in a few words ("not found",
  // "not a scene file"); it ends without finished(true).
  virtual void failed(const char* /*reason*/) {}

  // Asked between steps; true stops the operation.
  virtual bool cancelled() { return false; }
  virtual void advance(float delta) { positionSet(position + delta); }
  virtual void positionSet(float value) { position = value; }
  // The operation ended, well or not.
  virtual void finished(bool /*success*/) { position = total; }

  float total = 0.0f;
  float position = 0.0f;
};

}  // namespace Tarnwick::Util
