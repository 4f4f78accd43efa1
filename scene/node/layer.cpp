/*
 * Implements a scene layer: switches, a tint, a time range and texts, plus a tree of child layers
 * and a list of member editables. Setters store the value and notify listeners; those that touch
 * the tint then pass the style on to the members through membersTint. The attribute table, the
 * stream and the XML pair each name the fields one by one, so a new field has to be considered in
 * every one of them. Child layers and extras are held by reference, members only as plain
 * pointers. Reading XML bypasses the setters, then builds child layers by recursion and editables
 * under the current scene's world.
 */
#include "scene/node/layer.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "scene/core/scene.h"
#include "scene/node/node_editable.h"
#include "util/stream/stream.h"
#include "util/system/log.h"
#include "util/value/value_text.h"

namespace Tarnwick::Scene {

using namespace Util;

// The entries stand in the order of the eAttr numbers, because the setters pass those numbers to
// notify; a new entry goes to the same place in both. The folder flag has no setter: it comes from
// the constructor, the stream or XML.
tAttributeTable cLayer::attributeTable() {
  static const cAttributeTable table{
      attributeDescriptionCreate("folder", &cLayer::folder),
      attributeDescriptionCreate("layerDescription", &cLayer::layerDescription, &cLayer::layerDescriptionSet),
      attributeDescriptionCreate("locked", &cLayer::locked, &cLayer::lockedSet),
      attributeDescriptionCreate("showLabels", &cLayer::showLabels, &cLayer::showLabelsSet),
      attributeDescriptionCreate("enableColour", &cLayer::enableColour, &cLayer::enableColourSet),
      attributeDescriptionCreate("colour", &cLayer::colour, &cLayer::colourSet),
      attributeDescriptionCreate("transparency", &cLayer::transparency, &cLayer::transparencySet),
      attributeDescriptionCreate("modified", &cLayer::modified, &cLayer::modifiedSet),
      attributeDescriptionCreate("localTimeLow", &cLayer::localTimeLow, &cLayer::localTimeLowSet),
      attributeDescriptionCreate("localTimeHigh", &cLayer::localTimeHigh, &cLayer::localTimeHighSet),
      attributeDescriptionCreate("expanded", &cLayer::expanded, &cLayer::expandedSet),
      attributeDescriptionCreate("active", &cLayer::active, &cLayer::activeSet),
  };
  return table.entries();
}

cComponentDescription cLayer::description_("Layer", &cSceneComponent::description_, &createInstance<cLayer>,
                                           &cLayer::attributeTable);

namespace {

// A time bound as written: the decimal integer read exactly, wrapped to 32
// bits (so "-1" is 0xFFFFFFFF); any other text through "%g", truncated
// toward zero.
uint32_t timeFromText(const char* text) {
  if (!text) return 0;
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  const char* digits = p;
  // Digits are gathered as an integer because a float holds whole numbers exactly only up to
  // 16777216; 16777217 would come back one less.
  uint64_t value = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) value = value * 10 + uint64_t(*p++ - '0');
  const char* end = p;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  // Only white space may follow the digits: "12.7" stops at the point and falls to the float path,
  // which gives 12. The sign is applied in 64 bits and the cast keeps the low 32, so "-1" becomes
  // 2^64 - 1 and then 0xFFFFFFFF. Digits that overflow 64 bits still give the right low 32 bits.
  if (end != digits && *p == '\0') return uint32_t(negative ? uint64_t(0) - value : value);

  const float f = fromString<float>(text);
  // The test is a negated less-than so that NaN, for which the comparison is false, ends here too;
  // the cast below is undefined for such values.
  if (!(std::fabs(f) < 9.2e18f)) return 0;  // beyond a 64-bit integer, or not a number
  // The signed type comes first because a negative float has no defined conversion to an unsigned
  // integer: "-1.5" becomes -1, then 0xFFFFFFFF.
  return uint32_t(uint64_t(int64_t(f)));
}

const char* yes(bool on) { return on ? "1" : "0"; }

}  // namespace

cLayer::cLayer(const char* name, bool folder) : cSceneComponent(name), folder_(folder) {
  // A std::string cannot be assigned from null, so an unnamed layer keeps an empty layerName_.
  if (name) layerName_ = name;
}

cLayer::~cLayer() {
  // Other references may keep a child alive after this layer, so its plain back pointer is
  // cleared. A child since added to another layer points there and keeps that parent.
  for (const cRefPtr<cLayer>& child : children_)
    if (child->parent_ == this) child->parent_ = nullptr;
  // Moved out first: a child going now must not find the list half gone.
  std::vector<cRefPtr<cLayer>> doomed = std::move(children_);
  doomed.clear();
  members_.clear();
  extras_.clear();
}

cStream& cLayer::serialize(cStream& stream) {
  cSceneComponent::serialize(stream);
  // The order of these calls is the stored layout; moving or inserting one changes how existing
  // streams are read.
  stream.serialize(folder_);
  stream.serialize(layerDescription_);
  stream.serialize(locked_).serialize(showLabels_).serialize(enableColour_);
  stream.serialize(colour_);
  stream.serialize(transparency_);
  stream.serialize(modified_);
  stream.serialize(localTimeLow_).serialize(localTimeHigh_);
  stream.serialize(expanded_).serialize(active_);
  // Neither is stored, but either can lead back to a member that holds
  // this layer.
  serializeHeld(stream, children_);
  return serializeHeld(stream, extras_);
}

// --- children and members -------------------------------------------------------

void cLayer::childAdd(const cRefPtr<cLayer>& child) {
  // Null is dropped here, which lets the destructor and toXml use each child unchecked.
  if (!child) return;
  children_.push_back(child);
  child->parent_ = this;
}

void cLayer::editableAdd(cNodeEditable* editable) { members_.push_back(editable); }

void cLayer::editableRemove(cNodeEditable* editable) { std::erase(members_, editable); }

void cLayer::membersTint() {
  // By index: a member's tint changes materials, never the member list.
  for (size_t i = 0; i < members_.size(); ++i) members_[i]->layerStyleApply(enableColour_, colour_, transparency_);
}

// --- attributes -------------------------------------------------------------------

void cLayer::layerDescriptionSet(const std::string& text) {
  layerDescription_ = text;
  notify(&description_, eAttrLayerDescription);
}
void cLayer::lockedSet(bool on) { set(locked_, on, eAttrLocked); }
void cLayer::showLabelsSet(bool on) { set(showLabels_, on, eAttrShowLabels); }
// Listeners hear the new flag before the members are restyled. Switching off runs the tint as
// well, so that the members are told about it.
void cLayer::enableColourSet(bool on) {
  set(enableColour_, on, eAttrEnableColour);
  membersTint();
}
void cLayer::colourSet(const Base::cColour& colour) {
  colour_ = colour;
  notify(&description_, eAttrColour);
  membersTint();
}
void cLayer::transparencySet(float transparency) {
  transparency_ = transparency;
  notify(&description_, eAttrTransparency);
  membersTint();
}
void cLayer::modifiedSet(const std::string& text) {
  modified_ = text;
  notify(&description_, eAttrModified);
}
// Neither time setter compares its bound with the other, so a low above the high is kept as given.
void cLayer::localTimeLowSet(uint32_t time) {
  localTimeLow_ = time;
  notify(&description_, eAttrLocalTimeLow);
}
void cLayer::localTimeHighSet(uint32_t time) {
  localTimeHigh_ = time;
  notify(&description_, eAttrLocalTimeHigh);
}
void cLayer::expandedSet(bool on) { set(expanded_, on, eAttrExpanded); }
void cLayer::activeSet(bool on) { set(active_, on, eAttrActive); }

// --- XML ----------------------------------------------------------------------------

TiXmlElement* cLayer::toXml() {
  auto* element = new TiXmlElement("Layer");
  element->SetAttribute("folder", yes(folder_));
  element->SetAttribute("name", name_);
  element->SetAttribute("layerDescription", layerDescription_);
  element->SetAttribute("expanded", yes(expanded_));
  if (!folder_) {
    element->SetAttribute("active", yes(active_));
    element->SetAttribute("enabled", yes(enabled_));
    element->SetAttribute("locked", yes(locked_));
    element->SetAttribute("showLabels", yes(showLabels_));
    element->SetAttribute("enableColour", yes(enableColour_));
    element->SetAttribute("colour", toString(colour_));
    // Written as a percentage: 0.25 goes out as 25, and fromXml multiplies by 0.01 to get 0.25
    // back.
    element->SetAttribute("transparency", toString(transparency_ * 100.0f));
    element->SetAttribute("modified", modified_);
    // The attribute is written as a signed int, so times from 0x80000000 up appear negative:
    // 0xFFFFFFFF is written as -1, which timeFromText turns back into the same bits.
    element->SetAttribute("localTimeLow", int(int32_t(localTimeLow_)));
    element->SetAttribute("localTimeHigh", int(int32_t(localTimeHigh_)));
  }
  for (const cRefPtr<cSceneComponent>& extra : extras_)
    if (TiXmlElement* child = extra ? extra->toXml() : nullptr) element->LinkEndChild(child);
  for (cNodeEditable* member : members_)
    if (TiXmlElement* child = member->toXml()) element->LinkEndChild(child);
  for (const cRefPtr<cLayer>& layer : children_) element->LinkEndChild(layer->toXml());
  return element;
}

void cLayer::fromXml(TiXmlElement* element) {
  if (!element) return;
  // The editables read here hold this layer, and one that finds no World
  // goes again at once.
  cComponentHold hold(this);
  // The fields are filled before any child element is read, so an editable that joins below meets
  // the layer's final style. A folder's element lacks most of these attributes; Attribute then
  // returns null, and that is what fromString is given.
  folder_ = fromString<bool>(element->Attribute("folder"));
  name_ = layerName_ = fromString<std::string>(element->Attribute("name"));
  layerDescription_ = fromString<std::string>(element->Attribute("layerDescription"));
  enabled_ = fromString<bool>(element->Attribute("enabled"));
  active_ = fromString<bool>(element->Attribute("active"));
  locked_ = fromString<bool>(element->Attribute("locked"));
  showLabels_ = fromString<bool>(element->Attribute("showLabels"));
  enableColour_ = fromString<bool>(element->Attribute("enableColour"));
  colour_ = fromString<Base::cColour>(element->Attribute("colour"));
  transparency_ = float(double(fromString<float>(element->Attribute("transparency"))) * double(0.01f));
  expanded_ = fromString<bool>(element->Attribute("expanded"));
  modified_ = fromString<std::string>(element->Attribute("modified"));
  localTimeLow_ = timeFromText(element->Attribute("localTimeLow"));
  localTimeHigh_ = timeFromText(element->Attribute("localTimeHigh"));

  // Elements only: a comment or text that happens to read "Layer" is none.
  for (TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
    if (child->ValueStr() == "Layer") {
      // Name and folder flag are only placeholders, since the child's own fromXml sets both. The
      // child is read with its whole subtree before it gets this layer as its parent. Nothing is
      // cleared beforehand, so reading a second element into the same layer appends to the
      // children it has.
      cRefPtr<cLayer> layer(new cLayer(nullptr, false));
      layer->fromXml(child);
      childAdd(layer);
    } else if (child->ValueStr() == "Editable") {
      cRefPtr<cNodeEditable> editable(new cNodeEditable(nullptr, nullptr));
      editable->fromXml(child);
      cScene* scene = cScene::current();
      if (cRefPtr<cNode> world = scene ? scene->world() : nullptr) {
        editable->parentSet(world);
      } else {
        logError("Layer %s: no world to put the editable %s under\n", name(), editable->name());
      }
      // Joining comes after the editable has read itself and been given its parent. The member
      // list does not keep it alive; that is left to World's reference once the local one ends.
      editable->layerSet(cRefPtr<cLayer>(this));
    }
  }
}

}  // namespace Tarnwick::Scene
