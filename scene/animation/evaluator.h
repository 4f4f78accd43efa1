// Evaluators: read keyframe animations at their animation time and publish
// the result as their "output", which connections carry to what moves.
//
//   cEvaluatorBool     animation -> bool        notifies on every update
//   cEvaluatorScalar   curve -> float           notifies nobody
//   cEvaluatorVector3  animation -> vector      notifies on every update
//   cEvaluatorPRS      position, rotation, scale rotation, scale -> matrix,
//                      notified only when it changed
//   cEvaluatorTrigger  animation, output        does nothing on update
#pragma once

#include "scene/animation/animation.h"
#include "util/math/matrix.h"

namespace Tarnwick::Scene {

// Base of the evaluators: it holds the one time that all of a component's animations are read at,
// while derived classes add the animations, the output and the updateSelf that joins them. It has
// no output of its own.
class cEvaluator : public cSceneComponent {
  TW_COMPONENT(cEvaluator)

 public:
  using cSceneComponent::cSceneComponent;

  // The time at which the animations are read (attribute "animationTime").
  Base::tTime animationTime() const override { return evaluationTime_; }
  void evaluationTimeSet(Base::tTime time);

  // The scene-component fields, then the evaluation time.
  Util::cStream& serialize(Util::cStream& stream) override;

  static Util::tAttributeTable attributeTable();

 protected:
  // Reads the stored time as a signed 32-bit number, the form the animations are evaluated with. A
  // time before zero is held as a large unsigned value: 4294967096 comes back as -200, not as a
  // moment far in the future.
  int32_t time() const { return int32_t(uint32_t(evaluationTime_)); }

  Base::tTime evaluationTime_{0};
};

// Samples one bool animation. The output changes through updateSelf or outputSet, and both
// announce it.
class cEvaluatorBool : public cEvaluator {
  TW_COMPONENT(cEvaluatorBool)

 public:
  explicit cEvaluatorBool(const char* name = nullptr, cRefPtr<cAnimationBool> animation = nullptr);

  cRefPtr<cAnimationBool> animation() const { return animation_; }
  void animationSet(const cRefPtr<cAnimationBool>& animation);
  bool output() const { return output_; }
  void outputSet(bool value);

  void updateSelf(Base::tTime previous) override;
  Util::cStream& serialize(Util::cStream& stream) override;
  static Util::tAttributeTable attributeTable();

 private:
  // May be null, which is the constructor's default; updateSelf tests it before use.
  cRefPtr<cAnimationBool> animation_;
  bool output_ = false;
};

// Combines up to four independent animations, each of which may be null, into one matrix. They are
// all read at the same time() within an update, so the parts of the matrix belong to one moment.
class cEvaluatorPRS : public cEvaluator {
  TW_COMPONENT(cEvaluatorPRS)

 public:
  // Scale comes before scale rotation here, while the fields, the attribute rows and the stream
  // have them the other way round. Position and scale share a type, as do the two rotations, so
  // the compiler will not catch those being swapped.
  explicit cEvaluatorPRS(const char* name = nullptr, cRefPtr<cAnimationVector3> position = nullptr,
                         cRefPtr<cAnimationQuaternion> rotation = nullptr, cRefPtr<cAnimationVector3> scale = nullptr,
                         cRefPtr<cAnimationQuaternion> scaleRotation = nullptr);

  cRefPtr<cAnimationVector3> animationPosition() const { return position_; }
  void animationPositionSet(const cRefPtr<cAnimationVector3>& a);
  cRefPtr<cAnimationQuaternion> animationRotation() const { return rotation_; }
  void animationRotationSet(const cRefPtr<cAnimationQuaternion>& a);
  cRefPtr<cAnimationQuaternion> animationScaleRotation() const { return scaleRotation_; }
  void animationScaleRotationSet(const cRefPtr<cAnimationQuaternion>& a);
  cRefPtr<cAnimationVector3> animationScale() const { return scale_; }
  void animationScaleSet(const cRefPtr<cAnimationVector3>& a);
  Base::cMatrix4<float> output() const { return output_; }
  void outputSet(const Base::cMatrix4<float>& m);

  // Scales in the frame of the scale rotation, then rotates, then moves.
  void updateSelf(Base::tTime previous) override;
  Util::cStream& serialize(Util::cStream& stream) override;
  static Util::tAttributeTable attributeTable();

 private:
  // These four are streamed in this order, ahead of the output.
  cRefPtr<cAnimationVector3> position_;
  cRefPtr<cAnimationQuaternion> rotation_;
  cRefPtr<cAnimationQuaternion> scaleRotation_;
  cRefPtr<cAnimationVector3> scale_;
  // Serves both as the published result and as the value the next update compares against, so
  // changing it without outputSet could suppress a notification that listeners need.
  Base::cMatrix4<float> output_;
};

// Samples one float curve for readers that ask for the value themselves, since neither the update
// nor the setter announces a change.
class cEvaluatorScalar : public cEvaluator {
  TW_COMPONENT(cEvaluatorScalar)

 public:
  explicit cEvaluatorScalar(const char* name = nullptr, cRefPtr<cAnimationScalar> curve = nullptr);

  float output() const { return output_; }
  // Overwritten by the next update if there is a curve; without one, the value set here stays.
  void outputSet(float value) { output_ = value; }
  cRefPtr<cAnimationScalar> curve() const { return curve_; }

  void updateSelf(Base::tTime previous) override;
  Util::cStream& serialize(Util::cStream& stream) override;
  static Util::tAttributeTable attributeTable();

 private:
  cRefPtr<cAnimationScalar> curve_;
  // Not streamed: a newly loaded evaluator reads 0 until its first update with a curve.
  float output_ = 0.0f;
};

// Holds a bool animation beside an integer output, and nothing in the class derives one from the
// other. The output moves only when outputSet is called.
class cEvaluatorTrigger : public cEvaluator {
  TW_COMPONENT(cEvaluatorTrigger)

 public:
  explicit cEvaluatorTrigger(const char* name = nullptr, cRefPtr<cAnimationBool> animation = nullptr);

  cRefPtr<cAnimationBool> animation() const { return animation_; }
  void animationSet(const cRefPtr<cAnimationBool>& animation);
  int output() const { return output_; }
  void outputSet(int value);

  Util::cStream& serialize(Util::cStream& stream) override;
  static Util::tAttributeTable attributeTable();

 private:
  cRefPtr<cAnimationBool> animation_;
  // Left out of serialize, so a newly created and loaded trigger starts at 0 whatever it held when
  // saved.
  int output_ = 0;
};

// Samples one vector animation, in the same way as the bool evaluator, but its output is saved
// with it.
class cEvaluatorVector3 : public cEvaluator {
  TW_COMPONENT(cEvaluatorVector3)

 public:
  explicit cEvaluatorVector3(const char* name = nullptr, cRefPtr<cAnimationVector3> animation = nullptr);

  cRefPtr<cAnimationVector3> animation() const { return animation_; }
  void animationSet(const cRefPtr<cAnimationVector3>& animation);
  Base::cVector3<float> output() const { return output_; }
  void outputSet(const Base::cVector3<float>& value);

  void updateSelf(Base::tTime previous) override;
  Util::cStream& serialize(Util::cStream& stream) override;
  static Util::tAttributeTable attributeTable();

 private:
  cRefPtr<cAnimationVector3> animation_;
  // Keeps the last sampled, set or loaded vector; an update without an animation does not reset
  // it.
  Base::cVector3<float> output_;
};

}  // namespace Tarnwick::Scene
