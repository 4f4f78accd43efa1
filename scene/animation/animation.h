// Keyframe animations: a value of one type at chosen times (the keys), read
// at any time. Before the first key and after the last the nearest key's
// value holds; between two keys the value is interpolated (a bool steps).
//
//   cAnimationBool        bool                   steps, no key reduction
//   cAnimationScalar      float                  linear
//   cAnimationVector3     cVector3<float>        lerp
//   cAnimationQuaternion  cQuaternion<float>     slerp (shorter arc)
#pragma once

#include <map>

#include "scene/core/scene_component.h"
#include "util/math/quaternion.h"
#include "util/math/vector.h"
#include "util/object/enumerations.h"

namespace Tarnwick::Scene {

class cAnimation : public cSceneComponent {
  TW_COMPONENT(cAnimation)

 public:
  // Attribute numbers within the "Animation" description.
  enum : int { eAttrInterpolation, eAttrLowLoop, eAttrHighLoop, eAttrMirror };

  using cSceneComponent::cSceneComponent;

  // Removes the key at exactly `time`; false when there is none.
  virtual bool keyRemove(int32_t time) = 0;
  // Removes the inner keys of runs of equal values; false when the class
  // does not reduce.
  virtual bool keysReduce() = 0;
  // Some key lies in [from, to].
  virtual bool hasKeysBetween(int32_t from, int32_t to) = 0;
  virtual bool hasKey(int32_t time) = 0;
  // Fewer than two keys, or all equal to the first.
  virtual bool isConstant() = 0;

  // The scene-component fields, then the interpolation and the three flags.
  Util::cStream& serialize(Util::cStream& stream) override;

  Util::eInterpolation interpolation() const { return interpolation_; }
  void interpolationSet(Util::eInterpolation mode);
  bool lowLoop() const { return lowLoop_; }
  void lowLoopSet(bool on);
  bool highLoop() const { return highLoop_; }
  void highLoopSet(bool on);
  bool mirror() const { return mirror_; }
  void mirrorSet(bool on);

  static Util::tAttributeTable attributeTable();

 private:
  Util::eInterpolation interpolation_ = Util::eInterpolation::Linear;
  bool lowLoop_ = true;
  bool highLoop_ = true;
  bool mirror_ = false;
};

// The key map and the operations on it, shared by the four value types.
// Traits give the value when there are no keys, the interpolation, whether
// keys are reduced and how a key's time is streamed.
template <class V, class Traits>
class cAnimationKeys : public cAnimation {
 public:
  using tKeys = std::map<int32_t, V>;
  using cAnimation::cAnimation;

  bool keyRemove(int32_t time) override { return keys_.erase(time) != 0; }
  bool keysReduce() override;
  bool hasKeysBetween(int32_t from, int32_t to) override {
    return from <= to && keys_.lower_bound(from) != keys_.upper_bound(to);
  }
  bool hasKey(int32_t time) override { return keys_.count(time) != 0; }
  bool isConstant() override;
  Util::cStream& serialize(Util::cStream& stream) override;

  // Adds or replaces the key at `time`.
  void keySet(int32_t time, const V& value) { keys_[time] = value; }
  const tKeys& keys() const { return keys_; }

 protected:
  // The value at `time`, or `empty` when there are no keys.
  V valueAt(int32_t time, const V& empty) const;

  tKeys keys_;
};

struct tAnimationBoolTraits {
  static bool interpolate(bool a, bool, float) { return a; }
  static constexpr bool reduces = false;
  static constexpr bool timeAsInt = false;
};
struct tAnimationScalarTraits {
  static float interpolate(float a, float b, float f) { return a * (1.0f - f) + b * f; }
  static constexpr bool reduces = true;
  static constexpr bool timeAsInt = true;
};
struct tAnimationVector3Traits {
  static Base::cVector3<float> interpolate(const Base::cVector3<float>& a, const Base::cVector3<float>& b, float f) {
    return Base::lerp(a, b, f);
  }
  static constexpr bool reduces = true;
  static constexpr bool timeAsInt = false;
};
struct tAnimationQuaternionTraits {
  static Base::cQuaternion<float> interpolate(const Base::cQuaternion<float>& a, const Base::cQuaternion<float>& b,
                                              float f) {
    return Base::slerp(a, b, f);
  }
  static constexpr bool reduces = true;
  static constexpr bool timeAsInt = false;
};

class cAnimationBool : public cAnimationKeys<bool, tAnimationBoolTraits> {
  TW_COMPONENT(cAnimationBool)

 public:
  explicit cAnimationBool(const char* name = nullptr) : cAnimationKeys(name) {}
  bool evaluate(int32_t time) const { return valueAt(time, false); }
};

class cAnimationScalar : public cAnimationKeys<float, tAnimationScalarTraits> {
  TW_COMPONENT(cAnimationScalar)

 public:
  explicit cAnimationScalar(const char* name = nullptr) : cAnimationKeys(name) {}
  float evaluate(int32_t time) const { return valueAt(time, 0.0f); }
};

class cAnimationVector3 : public cAnimationKeys<Base::cVector3<float>, tAnimationVector3Traits> {
  TW_COMPONENT(cAnimationVector3)

 public:
  explicit cAnimationVector3(const char* name = nullptr) : cAnimationKeys(name) {}
  Base::cVector3<float> evaluate(int32_t time) const { return valueAt(time, Base::cVector3<float>()); }
};

class cAnimationQuaternion : public cAnimationKeys<Base::cQuaternion<float>, tAnimationQuaternionTraits> {
  TW_COMPONENT(cAnimationQuaternion)

 public:
  explicit cAnimationQuaternion(const char* name = nullptr) : cAnimationKeys(name) {}
  // Without keys `out` keeps what the caller put there.
  Base::cQuaternion<float>& evaluate(Base::cQuaternion<float>& out, int32_t time) const {
    out = valueAt(time, out);
    return out;
  }
};

}  // namespace Tarnwick::Scene
