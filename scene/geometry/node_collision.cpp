/*
 * Lets a node take part in ray and sphere queries on behalf of another node that it wraps. A query
 * passes to the wrapped node, and on a hit the wrapper writes itself into the record, so the
 * caller finds the node that carries the events. On and Off events point to the node's own event,
 * which points to a shared root. Pick and trigger nodes reuse these queries and report a different
 * render layer; the pick node adds a second event family. Loading reads the events first and
 * registers their names afterwards.
 */
#include "scene/geometry/node_collision.h"

#include <string>

#include "scene/core/event_roots.h"
#include "scene/geometry/triangle_tree.h"
#include "util/object/attribute_create.h"
#include "util/stream/stream.h"

namespace Tarnwick::Scene {

using namespace Util;

tAttributeTable cNodeCollision::attributeTable() {
  // Only the wrapped node has a setter; the events can be read but not replaced. The entries stand
  // in the order of the eAttr values, one of which nodeSet passes to notify, so keep the two in
  // step.
  static const cAttributeTable table{
      attributeDescriptionCreate("node", &cNodeCollision::node, &cNodeCollision::nodeSet),
      attributeDescriptionCreate("eventCollision", &cNodeCollision::eventCollision),
      attributeDescriptionCreate("eventCollisionOn", &cNodeCollision::eventCollisionOn),
      attributeDescriptionCreate("eventCollisionOff", &cNodeCollision::eventCollisionOff),
  };
  return table.entries();
}

tAttributeTable cNodePick::attributeTable() {
  static const cAttributeTable table{
      attributeDescriptionCreate("eventPick", &cNodePick::eventPick),
      attributeDescriptionCreate("eventPickOn", &cNodePick::eventPickOn),
      attributeDescriptionCreate("eventPickOff", &cNodePick::eventPickOff),
  };
  return table.entries();
}

cComponentDescription cNodeCollision::description_("Collision", &cNode::description_, &createInstance<cNodeCollision>,
                                                   &cNodeCollision::attributeTable);
cComponentDescription cNodePick::description_("NodePick", &cNodeCollision::description_, &createInstance<cNodePick>,
                                              &cNodePick::attributeTable);
cComponentDescription cNodeTrigger::description_("Trigger", &cNodeCollision::description_,
                                                 &createInstance<cNodeTrigger>, nullptr);

namespace {

// Enters an event read from a stream into the index under the names read:
// loading sets names without registering them.
void reregister(cEventNamed& event) {
  if (!*event.name()) return;
  // Both names are copied before the call, since namesSet rewrites the very event they are read
  // from.
  const std::string parent = event.parentName(), leaf = event.name();
  event.namesSet(parent.c_str(), leaf.c_str());
}

}  // namespace

// --- collision ------------------------------------------------------------------------------

// Each child event keeps a pointer to its parent, so that firing reaches the
// node's own event and the root whatever names a file gives them.
cNodeCollision::cNodeCollision(const char* name)
    : cNode(name),
      eventCollision_(collisionRootEvent(), nullptr),
      eventCollisionOn_(&eventCollision_, nullptr),
      eventCollisionOff_(&eventCollision_, nullptr) {
  eventsName(eventCollision_, eventCollisionOn_, eventCollisionOff_, "CollisionRoot", name);
}

// Members are destroyed in reverse order of declaration, so without this reset the wrapped node
// would be released only after the events were gone.
cNodeCollision::~cNodeCollision() { node_.reset(); }

void cNodeCollision::eventsName(cEventNamed& event, cEventNamed& on, cEventNamed& off, const char* root,
                                const char* leaf) {
  // A node without a name leaves its events unnamed. For "Door" under "CollisionRoot" the event
  // becomes "CollisionRoot.Door", and that full name is the parent name of "On" and "Off".
  if (!leaf || !*leaf) return;
  const std::string full = std::string(root) + "." + leaf;
  event.namesSet(root, leaf);
  on.namesSet(full.c_str(), "On");
  off.namesSet(full.c_str(), "Off");
}

uint32_t cNodeCollision::layerMask() const { return kLayerCollision; }

void cNodeCollision::nodeSet(const cRefPtr<cNode>& node) {
  node_ = node;
  notify(&description_, eAttrNode);
}

bool cNodeCollision::pick(const Base::cRay<float>& ray, tRayHit& hit) {
  // The flag is shared with collide, so either query answers false while the other is still
  // running through this node.
  if (!enabled_ || !node_ || querying_) return false;
  querying_ = true;
  // Held: a listener or a load cannot take the wrapped node away mid-query.
  const cRefPtr<cNode> node = node_;
  const bool hitIt = node->pick(ray, hit);
  querying_ = false;
  // Set after the inner call returns, so with nested wrappers the outermost one ends up in the
  // record. On a miss this node does not touch the record.
  if (hitIt) hit.node = this;
  return hitIt;
}

bool cNodeCollision::collide(const Base::cSphere<float>& sphere, tSphereContact& contact) {
  if (!enabled_ || !node_ || querying_) return false;
  querying_ = true;
  const cRefPtr<cNode> node = node_;
  const bool touched = node->collide(sphere, contact);
  querying_ = false;
  if (touched) contact.node = this;
  return touched;
}

cStream& cNodeCollision::serialize(cStream& stream) {
  cNode::serialize(stream);
  // The order of these calls is the record's layout, so saving and loading must both keep it.
  serializeRef(stream, node_);
  for (cEventNamed* event : {&eventCollision_, &eventCollisionOn_, &eventCollisionOff_}) event->serialize(stream);
  if (stream.isLoading())
    for (cEventNamed* event : {&eventCollision_, &eventCollisionOn_, &eventCollisionOff_}) reregister(*event);
  return stream;
}

// --- pick -----------------------------------------------------------------------------------

cNodePick::cNodePick(const char* name)
    : cNodeCollision(name),
      eventPick_(pickRootEvent(), nullptr),
      eventPickOn_(&eventPick_, nullptr),
      eventPickOff_(&eventPick_, nullptr) {
  eventsName(eventPick_, eventPickOn_, eventPickOff_, "PickRoot", name);
  // The base constructor leaves the node disabled, and pick and collide answer false until it is
  // enabled.
  cSceneComponent::enabledSet(true);
}

cNodePick::~cNodePick() = default;

// Replaces the collision layer and does not add to it, although the node also carries the
// collision events.
uint32_t cNodePick::layerMask() const { return kLayerPick; }

cStream& cNodePick::serialize(cStream& stream) {
  cNodeCollision::serialize(stream);
  for (cEventNamed* event : {&eventPick_, &eventPickOn_, &eventPickOff_}) event->serialize(stream);
  if (stream.isLoading())
    for (cEventNamed* event : {&eventPick_, &eventPickOn_, &eventPickOff_}) reregister(*event);
  return stream;
}

// --- trigger --------------------------------------------------------------------------------

cNodeTrigger::cNodeTrigger(const char* name) : cNodeCollision(name) {}

cNodeTrigger::~cNodeTrigger() = default;

// The layer is all that a trigger changes: its queries, events and stream record are those of the
// collision node.
uint32_t cNodeTrigger::layerMask() const { return kLayerTrigger; }

}  // namespace Tarnwick::Scene
