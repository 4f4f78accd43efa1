/*
 * Implements the attributes, streaming and key handling shared by the animation classes. Keys sit
 * in a map ordered by time, which lets valueAt find the two neighbours of a time by binary search
 * and hand them to the traits for blending. Serialization runs from the base class down: component
 * fields, then the animation settings, then the keys.
 */
#include "scene/animation/animation.h"

#include <iterator>

#include "util/stream/stream.h"

namespace Tarnwick::Scene {

using namespace Util;

tAttributeTable cAnimation::attributeTable() {
  // Built on the first call. The entries stand in the order of the eAttr numbers, which the
  // setters pass to notify, so the two must change together.
  static const cAttributeTable table{
      attributeDescriptionCreate("interpolation", &cAnimation::interpolation, &cAnimation::interpolationSet),
      attributeDescriptionCreate("lowLoop", &cAnimation::lowLoop, &cAnimation::lowLoopSet),
      attributeDescriptionCreate("highLoop", &cAnimation::highLoop, &cAnimation::highLoopSet),
      attributeDescriptionCreate("mirror", &cAnimation::mirror, &cAnimation::mirrorSet),
  };
  return table.entries();
}

// No creator is given, since the class has pure virtual methods and cannot be instantiated.
cComponentDescription cAnimation::description_("Animation", &cSceneComponent::description_, nullptr,
                                               &cAnimation::attributeTable);
cComponentDescription cAnimationBool::description_("Bool", &cAnimation::description_,
                                                   &createInstance<cAnimationBool>, nullptr);
cComponentDescription cAnimationQuaternion::description_("Quaternion", &cAnimation::description_,
                                                         &createInstance<cAnimationQuaternion>, nullptr);
cComponentDescription cAnimationScalar::description_("Scalar", &cAnimation::description_,
                                                     &createInstance<cAnimationScalar>, nullptr);
cComponentDescription cAnimationVector3::description_("Vector3", &cAnimation::description_,
                                                      &createInstance<cAnimationVector3>, nullptr);

void cAnimation::interpolationSet(eInterpolation mode) {
  // Stored before notifying, so whoever reacts reads the new value.
  interpolation_ = mode;
  notify(&description_, eAttrInterpolation);
}

void cAnimation::lowLoopSet(bool on) {
  lowLoop_ = on;
  notify(&description_, eAttrLowLoop);
}

void cAnimation::highLoopSet(bool on) {
  highLoop_ = on;
  notify(&description_, eAttrHighLoop);
}

void cAnimation::mirrorSet(bool on) {
  mirror_ = on;
  notify(&description_, eAttrMirror);
}

cStream& cAnimation::serialize(cStream& stream) {
  cSceneComponent::serialize(stream);
  // The enum travels as a 32-bit integer, and loading assigns the field directly, without the
  // setter's notification.
  int32_t mode = static_cast<int32_t>(interpolation_);
  stream.serialize(mode);
  if (stream.isLoading()) interpolation_ = static_cast<eInterpolation>(mode);
  return stream.serialize(lowLoop_).serialize(highLoop_).serialize(mirror_);
}

// --- keys -----------------------------------------------------------------------

template <class V, class Traits>
V cAnimationKeys<V, Traits>::valueAt(int32_t time, const V& empty) const {
  if (keys_.empty()) return empty;
  if (keys_.size() == 1) return keys_.begin()->second;
  // The first key at or after the time. With keys at 10 and 20, time 13 finds 20, steps back to 10
  // and blends with f = 0.3.
  auto k = keys_.lower_bound(time);
  if (k == keys_.end()) return std::prev(k)->second;
  if (k == keys_.begin() || k->first == time) return k->second;
  auto p = std::prev(k);
  // The differences are taken in 64 bits because two distant 32-bit times could overflow an int.
  // The divisor is never zero, as map keys are distinct.
  const float f = float(double(int64_t(time) - p->first) / double(int64_t(k->first) - p->first));
  return Traits::interpolate(p->second, k->second, f);
}

template <class V, class Traits>
bool cAnimationKeys<V, Traits>::keysReduce() {
  if constexpr (!Traits::reduces) {
    return false;
  } else {
    if (keys_.size() < 3) return true;
    auto previous = keys_.begin();
    auto current = std::next(previous);
    while (std::next(current) != keys_.end()) {
      auto next = std::next(current);
      // A key goes only when both neighbours equal it, so the ends of a run stay and the curve
      // keeps its shape: values 5, 5, 5, 7 at 0, 10, 20, 30 lose only the key at 10. Starting from
      // three or more keys, just two can remain only if all were equal.
      if (current->second == previous->second && next->second == current->second) {
        keys_.erase(current);
      } else {
        previous = current;
      }
      // Taken before the erase, which invalidates only the erased iterator; previous stays on the
      // last key kept.
      current = next;
    }
    // Two equal keys left: a constant keeps one.
    if (keys_.size() == 2) keys_.erase(keys_.begin());
    return true;
  }
}

template <class V, class Traits>
bool cAnimationKeys<V, Traits>::isConstant() {
  if (keys_.size() < 2) return true;
  const V& first = keys_.begin()->second;
  for (const auto& [time, value] : keys_)
    if (!(value == first)) return false;
  return true;
}

template <class V, class Traits>
cStream& cAnimationKeys<V, Traits>::serialize(cStream& stream) {
  cAnimation::serialize(stream);
  auto keyTime = [&stream](int32_t& time) {
    if constexpr (Traits::timeAsInt) {
      stream.serialize(time);
    } else {
      // The casts through unsigned carry a negative time's bits unchanged in both directions.
      Base::tTime t(static_cast<uint32_t>(time));
      stream.serialize(t);
      time = static_cast<int32_t>(uint32_t(t));
    }
  };
  if (!stream.isLoading()) {
    stream.countWrite(static_cast<int>(keys_.size()));
    for (auto& [time, value] : keys_) {
      // Map keys are const while the stream takes a reference it may write to, so copies are
      // passed.
      int32_t t = time;
      keyTime(t);
      V v = value;
      stream.serialize(v);
    }
  } else {
    const int count = stream.countRead();
    keys_.clear();
    for (int i = 0; i < count; ++i) {
      int32_t t = 0;
      keyTime(t);
      V v{};
      stream.serialize(v);
      keys_.try_emplace(t, v);  // the first of equal times stays
    }
  }
  // The block is closed here and not in cAnimation::serialize, because the keys follow the base
  // fields.
  stream.blockEnd();
  return stream;
}

// The member templates are defined in this source file, so other sources link against these
// instantiations; a new value type needs its own line.
template class cAnimationKeys<bool, tAnimationBoolTraits>;
template class cAnimationKeys<float, tAnimationScalarTraits>;
template class cAnimationKeys<Base::cVector3<float>, tAnimationVector3Traits>;
template class cAnimationKeys<Base::cQuaternion<float>, tAnimationQuaternionTraits>;

}  // namespace Tarnwick::Scene
