/*
 * Turns an evaluation time into animated values and announces them as numbered attributes. A write
 * to the time or to an animation reference is only stored and announced here; the reading of
 * curves happens in updateSelf, which takes its position from time() and ignores the clock time it
 * is passed. Each notify call names a component description and a row of that class's attribute
 * table, so the tables and the numbers in the setters have to be changed together. The serialize
 * methods run the base class first and then their own fields in a fixed order.
 */
#include "scene/animation/evaluator.h"

#include "util/stream/stream.h"

namespace Tarnwick::Scene {

using namespace Util;
using Base::cMatrix4;
using Base::cQuaternion;
using Base::cVector3;

// --- tables -----------------------------------------------------------------------

tAttributeTable cEvaluator::attributeTable() {
  // The table is a function-local static, so it is built once, on the first call. It holds just
  // this class's own row; the attributes of derived classes sit in their own tables, with row
  // numbers starting again at 0.
  static const cAttributeTable table{
      attributeDescriptionCreate("animationTime", &cEvaluator::animationTime, &cEvaluator::evaluationTimeSet),
  };
  return table.entries();
}

tAttributeTable cEvaluatorBool::attributeTable() {
  // Row order matters: animationSet announces row 0 and outputSet and updateSelf announce row 1. A
  // row inserted above these would make those calls name the wrong attribute.
  static const cAttributeTable table{
      attributeDescriptionCreate("animation", &cEvaluatorBool::animation, &cEvaluatorBool::animationSet),
      attributeDescriptionCreate("output", &cEvaluatorBool::output, &cEvaluatorBool::outputSet),
  };
  return table.entries();
}

tAttributeTable cEvaluatorPRS::attributeTable() {
  // The five rows match the numbers 0 to 4 used by the setters below: position, rotation, scale
  // rotation, scale, output. The constructor takes scale before scale rotation, so its argument
  // order is no guide to these numbers.
  static const cAttributeTable table{
      attributeDescriptionCreate("animationPosition", &cEvaluatorPRS::animationPosition,
                                 &cEvaluatorPRS::animationPositionSet),
      attributeDescriptionCreate("animationRotation", &cEvaluatorPRS::animationRotation,
                                 &cEvaluatorPRS::animationRotationSet),
      attributeDescriptionCreate("animationScaleRotation", &cEvaluatorPRS::animationScaleRotation,
                                 &cEvaluatorPRS::animationScaleRotationSet),
      attributeDescriptionCreate("animationScale", &cEvaluatorPRS::animationScale, &cEvaluatorPRS::animationScaleSet),
      attributeDescriptionCreate("output", &cEvaluatorPRS::output, &cEvaluatorPRS::outputSet),
  };
  return table.entries();
}

tAttributeTable cEvaluatorScalar::attributeTable() {
  // Output comes first here, unlike in the sibling tables. The curve row has a getter but no
  // setter, so a curve arrives through the constructor or through serialize.
  static const cAttributeTable table{
      attributeDescriptionCreate("output", &cEvaluatorScalar::output, &cEvaluatorScalar::outputSet),
      attributeDescriptionCreate("curve", &cEvaluatorScalar::curve),
  };
  return table.entries();
}

tAttributeTable cEvaluatorTrigger::attributeTable() {
  static const cAttributeTable table{
      attributeDescriptionCreate("animation", &cEvaluatorTrigger::animation, &cEvaluatorTrigger::animationSet),
      attributeDescriptionCreate("output", &cEvaluatorTrigger::output, &cEvaluatorTrigger::outputSet),
  };
  return table.entries();
}

tAttributeTable cEvaluatorVector3::attributeTable() {
  static const cAttributeTable table{
      attributeDescriptionCreate("animation", &cEvaluatorVector3::animation, &cEvaluatorVector3::animationSet),
      attributeDescriptionCreate("output", &cEvaluatorVector3::output, &cEvaluatorVector3::outputSet),
  };
  return table.entries();
}

// The creator argument is null, so this description offers no way to make a plain cEvaluator; the
// five below each pass one. They also point to this description as their parent, and being defined
// after it in the same file they are constructed after it.
cComponentDescription cEvaluator::description_("Evaluator", &cSceneComponent::description_, nullptr,
                                               &cEvaluator::attributeTable);
cComponentDescription cEvaluatorBool::description_("Bool", &cEvaluator::description_,
                                                   &createInstance<cEvaluatorBool>, &cEvaluatorBool::attributeTable);
cComponentDescription cEvaluatorPRS::description_("PRS", &cEvaluator::description_, &createInstance<cEvaluatorPRS>,
                                                  &cEvaluatorPRS::attributeTable);
cComponentDescription cEvaluatorScalar::description_("Scalar", &cEvaluator::description_,
                                                     &createInstance<cEvaluatorScalar>,
                                                     &cEvaluatorScalar::attributeTable);
cComponentDescription cEvaluatorTrigger::description_("Trigger", &cEvaluator::description_,
                                                      &createInstance<cEvaluatorTrigger>,
                                                      &cEvaluatorTrigger::attributeTable);
cComponentDescription cEvaluatorVector3::description_("Vector3", &cEvaluator::description_,
                                                      &createInstance<cEvaluatorVector3>,
                                                      &cEvaluatorVector3::attributeTable);

// --- base ---------------------------------------------------------------------------

void cEvaluator::evaluationTimeSet(Base::tTime time) {
  // Nothing is evaluated here: the outputs keep their old values until updateSelf runs. Inside
  // this method description_ is cEvaluator's own, even for a derived object, so row 0 means the
  // animation time and not the derived class's first row.
  evaluationTime_ = time;
  notify(&description_, 0);
}

cStream& cEvaluator::serialize(cStream& stream) {
  cSceneComponent::serialize(stream);
  return stream.serialize(evaluationTime_);
}

// --- bool -------------------------------------------------------------------------------

cEvaluatorBool::cEvaluatorBool(const char* name, cRefPtr<cAnimationBool> animation)
    : cEvaluator(name), animation_(std::move(animation)) {}

// Replacing the animation leaves output_ as it was; the new one is first read in the next
// updateSelf. Setting the same reference again still notifies.
void cEvaluatorBool::animationSet(const cRefPtr<cAnimationBool>& animation) {
  animation_ = animation;
  notify(&description_, 0);
}

void cEvaluatorBool::outputSet(bool value) {
  // A value set from outside lasts until the next update that has an animation to read, which
  // overwrites it.
  output_ = value;
  notify(&description_, 1);
}

void cEvaluatorBool::updateSelf(Base::tTime) {
  // Without an animation the last output stays and nobody is notified, so a value given through
  // outputSet survives updates.
  if (!animation_) return;
  output_ = animation_->evaluate(time());
  notify(&description_, 1);
}

// The output is not streamed, since an update can work it out again from the animation and the
// time. The same calls serve loading and saving, so a reordered or added field changes the
// stream's layout.
cStream& cEvaluatorBool::serialize(cStream& stream) {
  cEvaluator::serialize(stream);
  return serializeRef(stream, animation_);
}

// --- PRS ----------------------------------------------------------------------------------

cEvaluatorPRS::cEvaluatorPRS(const char* name, cRefPtr<cAnimationVector3> position,
                             cRefPtr<cAnimationQuaternion> rotation, cRefPtr<cAnimationVector3> scale,
                             cRefPtr<cAnimationQuaternion> scaleRotation)
    : cEvaluator(name),
      position_(std::move(position)),
      rotation_(std::move(rotation)),
      scaleRotation_(std::move(scaleRotation)),
      scale_(std::move(scale)) {}

void cEvaluatorPRS::animationPositionSet(const cRefPtr<cAnimationVector3>& a) {
  position_ = a;
  notify(&description_, 0);
}

void cEvaluatorPRS::animationRotationSet(const cRefPtr<cAnimationQuaternion>& a) {
  rotation_ = a;
  notify(&description_, 1);
}

void cEvaluatorPRS::animationScaleRotationSet(const cRefPtr<cAnimationQuaternion>& a) {
  scaleRotation_ = a;
  notify(&description_, 2);
}

void cEvaluatorPRS::animationScaleSet(const cRefPtr<cAnimationVector3>& a) {
  scale_ = a;
  notify(&description_, 3);
}

void cEvaluatorPRS::outputSet(const cMatrix4<float>& m) {
  output_ = m;
  notify(&description_, 4);
}

void cEvaluatorPRS::updateSelf(Base::tTime) {
  const int32_t t = time();
  // A missing animation does not stop the update, as it does in the bool and vector evaluators.
  // Each absent part falls back to a default instead: a default-constructed position or
  // quaternion, and a scale of 1 on each axis, because a zero scale would flatten the result.
  const cVector3<float> p = position_ ? position_->evaluate(t) : cVector3<float>();
  cQuaternion<float> r, sr;
  if (rotation_) rotation_->evaluate(r, t);
  if (scaleRotation_) scaleRotation_->evaluate(sr, t);
  const cVector3<float> s = scale_ ? scale_->evaluate(t) : cVector3<float>(1, 1, 1);

  const cMatrix4<float> msr = cMatrix4<float>::rotation(sr);
  cMatrix4<float> ms;
  // Elements 0, 5 and 10 are the diagonal of the upper 3x3 block. The other elements are not
  // written, so this relies on a default-constructed matrix being the identity.
  ms.m[0] = s.x;
  ms.m[5] = s.y;
  ms.m[10] = s.z;
  // The leftmost factor acts first. The transpose of a rotation is its inverse, so the first three
  // factors turn into the scale frame, scale, and turn back. With scale (2, 1, 1) and a quarter
  // turn about z as scale rotation, the stretch lands on y instead of x; with (2, 2, 2) the scale
  // rotation cancels out. Translation comes last, so the position is neither scaled nor rotated.
  const cMatrix4<float> m =
      msr.transpose() * ms * msr * cMatrix4<float>::rotation(r) * cMatrix4<float>::translation(p.x, p.y, p.z);
  // An evaluator at rest stops here and spares its listeners a notification. The comparison is
  // with whatever output_ holds, including a matrix set from outside or loaded from a stream.
  if (m == output_) return;
  outputSet(m);
}

cStream& cEvaluatorPRS::serialize(cStream& stream) {
  cEvaluator::serialize(stream);
  serializeRef(stream, position_);
  serializeRef(stream, rotation_);
  serializeRef(stream, scaleRotation_);
  serializeRef(stream, scale_);
  // The matrix is streamed too, so after loading, the first update notifies only if its result
  // differs from the stored one.
  return stream.serialize(output_);
}

// --- scalar --------------------------------------------------------------------------------

cEvaluatorScalar::cEvaluatorScalar(const char* name, cRefPtr<cAnimationScalar> curve)
    : cEvaluator(name), curve_(std::move(curve)) {}

void cEvaluatorScalar::updateSelf(Base::tTime) {
  // The value is stored without a notify, so a reader has to fetch it through output() after the
  // update. With no curve the previous value stays.
  if (curve_) output_ = curve_->evaluate(time());
}

cStream& cEvaluatorScalar::serialize(cStream& stream) {
  cEvaluator::serialize(stream);
  return serializeRef(stream, curve_);
}

// --- trigger --------------------------------------------------------------------------------

cEvaluatorTrigger::cEvaluatorTrigger(const char* name, cRefPtr<cAnimationBool> animation)
    : cEvaluator(name), animation_(std::move(animation)) {}

void cEvaluatorTrigger::animationSet(const cRefPtr<cAnimationBool>& animation) {
  animation_ = animation;
  notify(&description_, 0);
}

void cEvaluatorTrigger::outputSet(int value) {
  // This is the only place that changes the trigger's output, as the class has no updateSelf of
  // its own; the animation is held and streamed but not read here.
  output_ = value;
  notify(&description_, 1);
}

cStream& cEvaluatorTrigger::serialize(cStream& stream) {
  cEvaluator::serialize(stream);
  return serializeRef(stream, animation_);
}

// --- vector ------------------------------------------------------------------------------------

cEvaluatorVector3::cEvaluatorVector3(const char* name, cRefPtr<cAnimationVector3> animation)
    : cEvaluator(name), animation_(std::move(animation)) {}

void cEvaluatorVector3::animationSet(const cRefPtr<cAnimationVector3>& animation) {
  animation_ = animation;
  notify(&description_, 0);
}

void cEvaluatorVector3::outputSet(const cVector3<float>& value) {
  output_ = value;
  notify(&description_, 1);
}

void cEvaluatorVector3::updateSelf(Base::tTime) {
  // The same rule as for the bool evaluator: no animation means the old vector stays and no
  // notification is sent.
  if (!animation_) return;
  output_ = animation_->evaluate(time());
  notify(&description_, 1);
}

cStream& cEvaluatorVector3::serialize(cStream& stream) {
  cEvaluator::serialize(stream);
  serializeRef(stream, animation_);
  // Unlike the bool and scalar evaluators, this one streams its output, so a loaded evaluator
  // without an animation still has its saved vector.
  return stream.serialize(output_);
}

}  // namespace Tarnwick::Scene
