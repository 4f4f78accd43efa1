/*
 * Keeps a distance measure consistent with the three nodes it makes: a tape that draws it and two
 * pick points bound to its point attributes. A point changed through its setter, or read from XML,
 * leads to distanceUpdate, which recomputes and notifies the length. The guide flag and the active
 * state reach the nodes through activeSet. Drawing runs the other way: the tape's draw calls
 * guideDraw here. The measure counts its companions while the tape points back uncounted, so that
 * link is cut when the measure goes or loads another tape.
 */
#include "scene/clip/measure.h"

#include <tinyxml.h>

#include "scene/clip/node_measure_guide.h"
#include "scene/clip/unit_converter_scene.h"
#include "scene/clip/xml_attributes.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "util/renderer/renderer.h"
#include "util/stream/stream.h"
#include "util/value/value.h"

namespace Tarnwick::Scene {

using namespace Util;

namespace {

// Pick points are made by type name: they belong to picking, which sits
// above this area.
constexpr const char* kPickPointType = "Serializable.Component.SceneComponent.Node.PickPoint";

void enabledSetOf(const cRefPtr<cNode>& node, bool enabled) {
  if (node) node->enabledSet(enabled);
}

// The flag is read by attribute name, since the pick point's class is not known here. A missing
// node, a missing attribute and a failed read all count as not picking, so pickIdle also holds for
// a measure without pick points.
bool picking(const cRefPtr<cNode>& pickPoint) {
  if (!pickPoint) return false;
  const cRefPtr<cValue> value = pickPoint->attributeValue("picking");
  bool on = false;
  return value && value->get(on) && on;
}

void detach(const cRefPtr<cNode>& node) {
  if (node) node->parentSet(nullptr);
}

}  // namespace

cComponentDescription cMeasure::description_("Measure", &cSceneComponent::description_, nullptr, nullptr);

tAttributeTable cMeasureDistance::attributeTable() {
  // Built once, on the first call. The entries stand in the order of the eAttr enum, whose values
  // notify is given; keep the two in step.
  static const cAttributeTable table{
      attributeDescriptionCreate("measureDescription", &cMeasureDistance::measureDescription,
                                 &cMeasureDistance::measureDescriptionSet),
      attributeDescriptionCreate("point1", &cMeasureDistance::point1, &cMeasureDistance::point1Set),
      attributeDescriptionCreate("point2", &cMeasureDistance::point2, &cMeasureDistance::point2Set),
      attributeDescriptionCreate("distance", &cMeasureDistance::distance, &cMeasureDistance::distanceSet),
      attributeDescriptionCreate("showGuide", &cMeasureDistance::showGuide, &cMeasureDistance::showGuideSet),
      attributeDescriptionCreate("guide", &cMeasureDistance::guide),
      attributeDescriptionCreate("pickPoint1", &cMeasureDistance::pickPoint1),
      attributeDescriptionCreate("pickPoint2", &cMeasureDistance::pickPoint2),
  };
  return table.entries();
}

cComponentDescription cMeasureDistance::description_("Distance", &cMeasure::description_,
                                                     &createInstance<cMeasureDistance>,
                                                     &cMeasureDistance::attributeTable, 0,
                                                     &createStreamMade<cMeasureDistance>);

cMeasureDistance::cMeasureDistance(const char* name) : cMeasure(name) {
  // The tape and the pick points take references to this measure and its
  // point values while it is being made.
  cComponentHold hold(this);
  // Without a current scene or its world the companions are still made, but stay without a parent.
  cScene* scene = cScene::current();
  const cRefPtr<cNode> world = scene ? scene->world() : nullptr;

  pickPoint1_ = pickPointMake("1", "point1");
  pickPoint2_ = pickPointMake("2", "point2");
  for (const cRefPtr<cNode>& pick : {pickPoint1_, pickPoint2_}) {
    // pickPointMake gives null when the type cannot be made; the measure then goes on without that
    // pick point.
    if (!pick) continue;
    pick->enabledSet(false);
    if (world) pick->parentSet(world);
  }

  guide_ = new cNodeMeasureGuide("Measure_Tape");
  guide_->measureSet(cRefPtr<cMeasureDistance>(this));
  if (world) guide_->parentSet(world);

  // The member defaults are the opposite, active with the guide on, so both constructors set these
  // two.
  inactive_ = true;
  showGuide_ = false;
}

// Makes no companions, because serialize reads them. Until then the three references are null,
// which activeSet, pickIdle and the destructor allow for.
cMeasureDistance::cMeasureDistance(tStreamMade) {
  inactive_ = true;
  showGuide_ = false;
}

cMeasureDistance::~cMeasureDistance() {
  detach(pickPoint1_);
  detach(pickPoint2_);
  if (guide_) {
    // Another holder may keep the tape alive after this, so its bare pointer is cleared, but only
    // if it still names this measure: measureSet may have given the tape to another one.
    if (guide_->measure_ == this) guide_->measure_ = nullptr;
    guide_->parentSet(nullptr);
  }
}

// Gives null when the type name yields no object or one that is not a node. Otherwise the node's
// "target" receives a counted reference to the value object of this measure's attribute `target`,
// which is how a pick reaches point1 or point2.
cRefPtr<cNode> cMeasureDistance::pickPointMake(const char* name, const char* target) {
  const cRefPtr<cSerializable> made = cSerializable::create(kPickPointType);
  cRefPtr<cNode> pick(dynamic_cast<cNode*>(made.get()));
  if (!pick) return nullptr;
  pick->nameSet(name);
  if (const cRefPtr<cValue> slot = pick->attributeValue("target"))
    slot->set(cRefPtr<cRefCount>(attributeValue(target).get()));
  return pick;
}

cRefPtr<cNodeMeasureGuide> cMeasureDistance::guide() const { return guide_; }

cStream& cMeasureDistance::serialize(cStream& stream) {
  // One sequence serves saving and loading, so its order is the stream's layout: moving a call
  // makes existing streams read wrongly.
  cSceneComponent::serialize(stream);
  stream.serialize(measureDescription_);
  stream.serialize(point1_);
  stream.serialize(point2_);
  // Stored as it is, not recomputed, so a length given through distanceSet survives even where it
  // differs from the points.
  stream.serialize(distance_);
  stream.serialize(showGuide_);
  // serializeRef may replace the members while loading. These copies keep the constructed nodes
  // alive until they are detached below.
  const cRefPtr<cNode> made1 = pickPoint1_, made2 = pickPoint2_;
  const cRefPtr<cNodeMeasureGuide> madeGuide = guide_;
  serializeRef(stream, guide_);
  serializeRef(stream, pickPoint1_);
  serializeRef(stream, pickPoint2_);
  // A measure read into takes the stored companions; those its
  // construction placed in the world go.
  if (stream.isLoading()) {
    if (made1 != pickPoint1_) detach(made1);
    if (made2 != pickPoint2_) detach(made2);
    if (madeGuide && madeGuide != guide_) {
      // The replaced tape must stop naming this measure, since the destructor only clears the link
      // of the tape held in guide_.
      if (madeGuide->measure_ == this) madeGuide->measure_ = nullptr;
      detach(madeGuide);
    }
  }
  return stream;
}

TiXmlElement* cMeasureDistance::toXml() {
  auto* element = new TiXmlElement("MeasureDistance");
  xmlWriteString(*element, "name", name_);
  xmlWriteString(*element, "description", measureDescription_);
  xmlWriteVector(*element, "point1", point1_);
  xmlWriteVector(*element, "point2", point2_);
  xmlWriteBool(*element, "showGuide", showGuide_);
  return element;
}

// A null element changes nothing. Members are stored directly, and the one notification comes from
// distanceUpdate, once both points are in. With both points missing they read as (0,0,0) and the
// distance becomes 0. The guide flag is only stored; activeSet applies it to the nodes.
void cMeasureDistance::fromXml(TiXmlElement* element) {
  if (!element) return;
  name_ = xmlReadString(*element, "name");
  measureDescription_ = xmlReadString(*element, "description");
  point1_ = xmlReadVector(*element, "point1");
  point2_ = xmlReadVector(*element, "point2");
  showGuide_ = xmlReadBool(*element, "showGuide");
  distanceUpdate();
}

// The pick points need both the flag and the active state, the tape only the flag. guideToggle and
// guideShownSet just store the flag, so this has to be called after them for the nodes to follow.
void cMeasureDistance::activeSet(bool active) {
  inactive_ = !active;
  const bool picks = showGuide_ && active;
  enabledSetOf(pickPoint1_, picks);
  enabledSetOf(pickPoint2_, picks);
  if (!guide_) return;
  guide_->enabledSet(showGuide_);
  if (showGuide_) guide_->lineColSet(active ? cNodeMeasureGuide::kLineActive : cNodeMeasureGuide::kLineDim);
}

bool cMeasureDistance::pickIdle() const { return !picking(pickPoint1_) && !picking(pickPoint2_); }

// Runs inside the tape's draw, which has already set the world transform and the line colour; only
// the label's colour is chosen here.
void cMeasureDistance::guideDraw(cView*, Renderer::cRenderer* renderer, int) {
  if (!renderer) return;
  const Base::cVector3<float> line[2] = {point1_, point2_};
  renderer->linesDraw(line, 2, 0);

  char text[128];
  // With 100 scene units per metre, a distance of 500 gives "5.000m".
  cUnitConverterSceneDistance::instance().format(text, sizeof text, distance_, 3);
  const Base::cVector3<float> middle = point1_ + (point2_ - point1_) * 0.5f;
  Base::cVector2<float> screen(0.0f, 0.0f);
  float depth = 0.0f;
  // The depth test below is a negated range check, so a NaN depth drops the label too.
  renderer->projectWorld(screen, middle, &depth);
  // Behind the eye or past the far plane: no label.
  if (!(depth > -1.0f && depth < 1.0f)) return;
  // Storage order: blue, green, red, alpha.
  const Base::cColour yellow = inactive_ ? Base::cColour(0, 127, 127, 255) : Base::cColour(0, 255, 255, 255);
  renderer->textDrawScreen(screen, 1.0f, yellow, text);
}

void cMeasureDistance::measureDescriptionSet(const std::string& description) {
  measureDescription_ = description;
  notify(&description_, eAttrMeasureDescription);
}

// Observers of the point are told before the distance is recomputed: one that reads distance() at
// that moment still gets the old length, and the second notification announces the new one.
void cMeasureDistance::point1Set(const Base::cVector3<float>& point) {
  point1_ = point;
  notify(&description_, eAttrPoint1);
  distanceUpdate();
}

void cMeasureDistance::point2Set(const Base::cVector3<float>& point) {
  point2_ = point;
  notify(&description_, eAttrPoint2);
  distanceUpdate();
}

// Holds until the next point change or XML read, which computes the length from the points again.
void cMeasureDistance::distanceSet(float distance) {
  distance_ = distance;
  notify(&description_, eAttrDistance);
}

void cMeasureDistance::showGuideSet(bool show) {
  showGuide_ = show;
  notify(&description_, eAttrShowGuide);
}

// Notifies even when the length comes out the same: with point1 at the origin, moving point2 from
// (500,0,0) to (300,400,0) gives 500 again.
void cMeasureDistance::distanceUpdate() {
  distance_ = (point2_ - point1_).length();
  notify(&description_, eAttrDistance);
}

}  // namespace Tarnwick::Scene
