/*
 * Makes the content of a scene file one selectable object of a layer. Reading the XML element
 * merges the file below the node, and the edit setup then gives the children pick nodes, collects
 * contact points and geometry, and moves the content onto the node's origin. Styling walks only
 * the geometry collected so far, so a layer's tint reaches nothing until the setup has run. Picks
 * come back as events, and unless the layer is locked they change the application's selection. The
 * scene's and the layer's lists both know the node, and destruction takes it out of them.
 */
#include "scene/node/node_editable.h"

#include <tinyxml.h>

#include <cmath>

#include "scene/core/application_services.h"
#include "scene/core/node_merged_scene.h"
#include "scene/core/scene.h"
#include "scene/geometry/node_collision.h"
#include "scene/geometry/node_geometry.h"
#include "scene/material/material.h"
#include "scene/node/layer.h"
#include "scene/node/node_contact_point.h"
#include "util/stream/stream.h"
#include "util/store/file_manager.h"
#include "util/system/log.h"
#include "util/value/value_text.h"

namespace Tarnwick::Scene {

using namespace Util;
using Base::cMatrix4;
using Base::cVector3;

tAttributeTable cNodeEditable::attributeTable() {
  // Built once, at the first call. The rows stand in the order of the eAttr numbers that the
  // setters pass to notify, so a new row needs its number at the same place in the enum.
  static const cAttributeTable table{
      attributeDescriptionCreate("stick", &cNodeEditable::stick, &cNodeEditable::stickSet),
      attributeDescriptionCreate("viewstick", &cNodeEditable::viewstick, &cNodeEditable::viewstickSet),
      attributeDescriptionCreate("gizmoScale", &cNodeEditable::gizmoScale, &cNodeEditable::gizmoScaleSet),
      attributeDescriptionCreate("layer", &cNodeEditable::layer, &cNodeEditable::layerSet),
  };
  return table.entries();
}

cComponentDescription cNodeEditable::description_("NodeEditable", &cNodeDummy::description_,
                                                  &createInstance<cNodeEditable>, &cNodeEditable::attributeTable);

namespace {
// Where a model library's files begin in a stored path: a file not found
// under its whole name is looked for from here on, through the search paths.
constexpr const char* kObjectsFolder = "Objects/";
}  // namespace

// A null file becomes the empty name, because a std::string cannot be built from a null pointer.
cNodeEditable::cNodeEditable(const char* name, const char* file) : cNodeDummy(name), file_(file ? file : "") {
  if (scene()) scene()->editableAdd(this);
}

cNodeEditable::~cNodeEditable() {
  if (layer_) layer_->editableRemove(this);
  if (scene()) scene()->editableRemove(this);
  // The pick nodes may outlive this node: their events must not call it.
  for (tSubscription& s : subscriptions_) {
    // The subscription's unique_ptr owns the action, while remove takes a counted reference.
    // Detaching that reference and giving its count back without destroying leaves the deletion to
    // subscriptions_.clear(); otherwise the action could be deleted twice. The loop follows
    // s.event into the pick nodes, so it has to run before picks_ lets them go.
    cRefPtr<cAction> action(s.action.get());
    s.event->remove(action);
    action.detach()->releaseNoDestroy();
  }
  subscriptions_.clear();
  layer_.reset();
  contactPoints_.clear();
  picks_.clear();
  geometryNodes_.clear();
}

// --- attributes ---------------------------------------------------------------------

void cNodeEditable::stickSet(bool on) {
  stick_ = on;
  notify(&description_, eAttrStick);
}

void cNodeEditable::viewstickSet(bool on) {
  viewstick_ = on;
  notify(&description_, eAttrViewstick);
}

void cNodeEditable::gizmoScaleSet(float scale) {
  gizmoScale_ = scale;
  notify(&description_, eAttrGizmoScale);
}

cStream& cNodeEditable::serialize(cStream& stream) {
  cNodeDummy::serialize(stream);
  return serializeHeld(stream, layer_);
}

cRefPtr<cLayer> cNodeEditable::layer() const { return layer_; }

void cNodeEditable::layerSet(const cRefPtr<cLayer>& layer) {
  // The argument may be our own member: keep the new layer apart.
  cRefPtr<cLayer> joined = layer;
  // Setting the layer the node already has makes it leave, join again and take the tint afresh.
  if (layer_) layer_->editableRemove(this);
  layer_ = joined;
  // A null layer ends here: the node belongs to no layer, and its materials keep the style they
  // had last.
  if (!joined) return;
  joined->editableAdd(this);
  layerStyleApply(joined->enableColour(), joined->colour(), joined->transparency());
}

void cNodeEditable::updateBegin(Base::tTime) {
  // While there is a layer, its state wins: an enabled state set on the node by other means lasts
  // until the next update. The comparison keeps the base setter from being called when nothing has
  // changed.
  if (layer_ && layer_->enabled() != enabled_) cNodeDummy::enabledSet(layer_->enabled());
}

// --- styling and collection ------------------------------------------------------------

void cNodeEditable::layerStyleApply(bool enableColour, Base::cColour colour, float transparency) {
  const bool transparent = transparency > 0.0f;
  // Transparency 0.25 with the colour enabled gives TransparentColoured and an opacity of 0.75;
  // transparency 0 without colour gives None and an opacity of 1. Opacity and tint are written to
  // the material whichever style is chosen.
  const eMaterialStyle style = transparent && enableColour ? eMaterialStyle::TransparentColoured
                               : transparent               ? eMaterialStyle::Transparent
                               : enableColour              ? eMaterialStyle::Coloured
                                                           : eMaterialStyle::None;
  const float opacity = 1.0f - transparency;
  const Base::cVector4<float> tint(colour.red / 255.0f, colour.green / 255.0f, colour.blue / 255.0f, 1.0f);
  for (const cRefPtr<cNodeGeometry>& geometry : geometryNodes_) {
    // The vector is a copy, but its materials are reached by pointer: a material that other parts
    // also use changes for them too.
    std::vector<tGeometryPart> parts = geometry->parts();
    for (tGeometryPart& part : parts) {
      cMaterial* material = part.material.get();
      // A part without a material has nothing to style.
      if (!material) continue;
      // A changed style rebuilds the material's effect at its next use.
      material->styleSet(style);
      if (cRefPtr<cValue> value = material->attributeCreate("forceOpacity", kValueFloat)) value->set(opacity);
      if (cRefPtr<cValue> value = material->attributeCreate("forceColour", kValueVector4f)) value->set(tint);
    }
    geometry->partsSet(parts);
  }
}

// Walks depth first, a node before its children. A node of both kinds enters both lists, and
// nothing looks for duplicates, so collecting the same subtree twice lists it twice.
void cNodeEditable::collect(const cRefPtr<cNode>& node) {
  if (!node) return;
  if (auto* contact = dynamic_cast<cNodeContactPoint*>(node.get())) contactPoints_.emplace_back(contact);
  if (auto* geometry = dynamic_cast<cNodeGeometry*>(node.get())) geometryNodes_.emplace_back(geometry);
  for (const cRefPtr<cNode>& child : node->children()) collect(child);
}

// --- picking ------------------------------------------------------------------------------

void cNodeEditable::subscribe(cEvent* event, tAction::tMethod method) {
  // Moving the subscription into the vector moves only the unique_ptr; the action stays at its
  // address, so the pointer handed to the event remains good when the vector grows.
  tSubscription s{event, std::make_unique<tAction>(this, method)};
  cRefPtr<cAction> action(s.action.get());
  event->add(action, nullptr);
  subscriptions_.push_back(std::move(s));
}

void cNodeEditable::picked(cRefPtr<cContext>&, cEvent*) {
  if (layer_ && layer_->locked()) return;
  cApplicationServices& application = cApplicationServices::instance();
  // The old selection has to be saved before the next line replaces it.
  application.lastSelectedSet(application.selected());
  application.selectedSet(cRefPtr<cNode>(this));
}

void cNodeEditable::editSetup() {
  // The pick nodes and the collection take references to this node.
  cComponentHold hold(this);
  // A copy taken before any pick node is parented here. The loop is not disturbed by the children
  // it adds, and the shift at the end moves the content but not the pick nodes.
  const std::vector<cRefPtr<cNode>> content = children();
  for (const cRefPtr<cNode>& child : content) {
    // Children of other kinds get no pick node but are still moved with the rest.
    if (!dynamic_cast<cNodeGeometry*>(child.get()) && !dynamic_cast<cNodeDummy*>(child.get())) continue;
    const std::string pickName = "_EDIT_Pick_" + child->nameString();
    cRefPtr<cNodePick> pick(new cNodePick(pickName.c_str()));
    picks_.push_back(pick);
    pick->nodeSet(child);
    // The qualified name calls the base class's setter directly, past any override in between.
    pick->cSceneComponent::enabledSet(true);
    pick->parentSet(cRefPtr<cNode>(this));
    subscribe(pick->eventPickOn(), &cNodeEditable::picked);
    subscribe(pick->eventCollisionOn(), &cNodeEditable::collisionOn);
    subscribe(pick->eventCollisionOff(), &cNodeEditable::collisionOff);
  }

  collect(cRefPtr<cNode>(this));

  // World positions are read below, so the ancestors are brought up to date first, then this node,
  // then everything under it.
  if (parent_) parent_->worldTransformUpdateUp();
  worldTransformUpdate(Base::tTime(0));
  worldTransformUpdateDown();

  // Without contact points there is no ground to find, and the content stays where it is.
  if (contactPoints_.empty()) return;
  cVector3<float> sum(0.0f, 0.0f, 0.0f);
  for (const cRefPtr<cNodeContactPoint>& contact : contactPoints_) {
    const cVector3<float> p = contact->worldPosition();
    // Takes the lowest point of each contact. Heights 1.0 and 1.2 with radii 0.5 and 0.6 give 0.5
    // and 0.6, so the mean ground height is 0.55.
    sum = sum + cVector3<float>(p.x, p.y - contact->radius(), p.z);
  }
  const float n = float(contactPoints_.size());
  const cVector3<float> ground(sum.x / n, sum.y / n, sum.z / n);
  const float det = worldTransform_.determinant();
  if (det == 0.0f || !std::isfinite(det)) {
    logError("Editable %s: the world transform cannot be inverted; the content is not re-centred\n", name());
    return;
  }
  // The adjoint over the determinant is the inverse, which brings the ground point from the world
  // into this node's frame. The test above keeps the division from spreading infinities into the
  // children's transforms.
  const cVector3<float> local = transformPoint(ground, worldTransform_.adjoint() * (1.0f / det));
  const cMatrix4<float> shift = cMatrix4<float>::translation(-local.x, -local.y, -local.z);
  // The shift stands on the right, so it acts after the child's own transform, in this node's
  // frame. A ground point at (2, 0.55, -1) moves every child by (-2, -0.55, 1).
  for (const cRefPtr<cNode>& child : content) child->transformSet(child->transform() * shift);
}

// --- XML ----------------------------------------------------------------------------------

TiXmlElement* cNodeEditable::toXml() {
  auto* element = new TiXmlElement("Editable");
  element->SetAttribute("name", name_);
  element->SetAttribute("file", file_);
  // %g keeps six significant digits: 1.5 is written as 1.5, and 1.2345678 as 1.23457.
  element->SetAttribute("gizmoScale", formatString("%g", double(gizmoScale_)));
  element->SetAttribute("transform", toString(transform_));
  // Written for other readers of the element; fromXml does not read it back.
  element->SetAttribute("bounds", toString(subtreeGeometryBounds()));
  return element;
}

void cNodeEditable::fromXml(TiXmlElement* element) {
  if (!element) return;
  // Merging and picking hand out references to this node.
  cComponentHold hold(this);
  nameSet(fromString<std::string>(element->Attribute("name")));
  file_ = fromString<std::string>(element->Attribute("file"));
  // Assigned directly, so observers hear nothing of it, unlike with gizmoScaleSet.
  gizmoScale_ = fromString<float>(element->Attribute("gizmoScale"));
  const cMatrix4<float> transform = fromString<cMatrix4<float>>(element->Attribute("transform"));
  transformSet(transform);

  // An empty name names no file.
  if (file_.empty()) return;
  cFileManager* files = cFileManager::instance();
  std::string opened = file_;
  cRefPtr<cFile> file = files->open(opened.c_str(), 0, 0);
  if (!file) {
    // Cuts at the first occurrence: "Old/Objects/Tree/a" is tried again as "Objects/Tree/a". A
    // name that begins with the folder is cut at 0 and tried once more unchanged.
    const size_t cut = file_.find(kObjectsFolder);
    if (cut == std::string::npos) return;
    opened = file_.substr(cut);
    file = files->open(opened.c_str(), 0, 0);
    if (!file) return;
  }
  // The content comes in a merged-scene node named after the name that
  // opened, which then hangs under this editable.
  cRefPtr<cNodeMergedScene> merged;
  cApplicationServices::instance().sceneMerge(file, nullptr, opened.c_str(), &merged);
  file.reset();
  // Has to come before editSetup, which works from the children the node has at that moment.
  if (merged) merged->parentSet(cRefPtr<cNode>(this));
  editSetup();
  // Set once more, so that the node ends with the transform it read whatever merging and setup did
  // to it; the world transforms are then renewed to match.
  transformSet(transform);
  if (parent_) parent_->worldTransformUpdateUp();
  worldTransformUpdate(Base::tTime(0));
}

}  // namespace Tarnwick::Scene
