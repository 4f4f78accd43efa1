/*
 * Keeps three plain indexes of scene nodes (visibility, collision, audio) and answers ray and
 * sphere queries by walking their nodes one by one, with no spatial tree. They hold bare pointers
 * and own nothing, so a node must be taken out of an index before it dies. Entries are keyed by
 * node id, and a removal compares the pointer too, so a node cannot evict another that holds its
 * id. The visibility index also draws the nodes it holds, and the collision index can hand its ray
 * queries over to it.
 */
#include "scene/geometry/index_simple.h"

#include <algorithm>
#include <cfloat>

#include "scene/core/application_services.h"
#include "scene/core/node.h"
#include "scene/geometry/node_collision.h"
#include "scene/geometry/node_geometry.h"
#include "scene/render/render_context.h"
#include "scene/render/view.h"
#include "util/renderer/renderer.h"

namespace Tarnwick::Scene {

using namespace Util;

// The three concrete indexes are all described as "Simple", so the parent description tells them
// apart. The parents have no instance function; the "Simple" ones do.
cComponentDescription cIndexVisibility::description_("Visibility", &cIndex::description_, nullptr, nullptr);
cComponentDescription cIndexVisibilitySimple::description_("Simple", &cIndexVisibility::description_,
                                                           &createInstance<cIndexVisibilitySimple>, nullptr);
cComponentDescription cIndexCollision::description_("Collision", &cIndex::description_, nullptr, nullptr);
cComponentDescription cIndexCollisionSimple::description_("Simple", &cIndexCollision::description_,
                                                          &createInstance<cIndexCollisionSimple>, nullptr);
cComponentDescription cIndexAudio::description_("Audio", &cIndex::description_, nullptr, nullptr);
cComponentDescription cIndexAudioSimple::description_("Simple", &cIndexAudio::description_,
                                                      &createInstance<cIndexAudioSimple>, nullptr);

// --- visibility ----------------------------------------------------------------------

cIndexVisibilitySimple::cIndexVisibilitySimple() : cIndexVisibility("VisibiltySimple", 0x7fff) {}

// The id is the slot number, so the array grows to the highest id seen: id 7 in an empty index
// makes eight slots, seven of them null. A second node with the same id replaces the first. Nodes
// with a camera or light layer bit are left out.
void cIndexVisibilitySimple::nodeAdd(const cRefPtr<cNode>& node) {
  if (!node || (node->layerMask() & (kLayerCamera | kLayerLight))) return;
  const auto id = static_cast<size_t>(node->id());
  if (id >= nodes_.size()) nodes_.resize(id + 1, nullptr);
  nodes_[id] = node.get();
}

void cIndexVisibilitySimple::nodeRemove(cNode* node) {
  if (!node) return;
  const auto id = static_cast<size_t>(node->id());
  if (id < nodes_.size() && nodes_[id] == node) nodes_[id] = nullptr;
}

// By index, in both walks: what a node does in its query may add nodes.
bool cIndexVisibilitySimple::pick(const Base::cRay<float>& ray, tRayHit& hit, cIndexFilter* filter) {
  bool any = false;
  for (size_t i = 0; i < nodes_.size(); ++i) {
    cNode* node = nodes_[i];
    if (!node || (filter && !filter->accept(node))) continue;
    // One hit record goes through the whole walk, so each node sees what earlier ones wrote;
    // hit.node ends as the last node that answered true.
    if (node->pick(ray, hit)) {
      hit.node = node;
      any = true;
    }
  }
  return any;
}

bool cIndexVisibilitySimple::collide(const tSphereQuery& sphere, tSphereContact& contact, cIndexFilter* filter) {
  const Base::cSphere<float> s(sphere.centre, sphere.radius);
  bool any = false;
  for (size_t i = 0; i < nodes_.size(); ++i) {
    cNode* node = nodes_[i];
    if (!node || (filter && !filter->accept(node))) continue;
    if (node->collide(s, contact)) {
      contact.node = node;
      any = true;
    }
  }
  return any;
}

// Uses the render context through its inline accessors only, so this
// library does not link the render library that makes it.
void cIndexVisibilitySimple::collect(Renderer::cTarget*, cRenderContext* context) {
  if (!context) return;
  Renderer::cRenderer* renderer = context->renderer();
  const bool looking = context->camera() != nullptr;
  const bool ready = cApplicationServices::instance().ready();
  static constexpr Base::cColour kBoxColours[3] = {
      Base::cColour(0, 0, 255, 255),    // outside: red
      Base::cColour(0, 255, 255, 255),  // intersecting: yellow
      Base::cColour(0, 255, 0, 255),    // inside: green
  };
  // By index: a node's render may take nodes out of the index (which only
  // empties their slots) or add new ones.
  for (size_t i = 0; i < nodes_.size(); ++i) {
    cNode* node = nodes_[i];
    if (!node) continue;
    // Validated and rendered once before the bounds are read, wherever the node lies. Until the
    // application is ready this is skipped, and the node goes straight to the test below.
    if (!node->valid() && ready) {
      node->validate(renderer);
      node->render(context, false);
      // Compares the slot only, without touching the node, which may be gone after its render.
      if (i >= nodes_.size() || nodes_[i] != node) continue;
    }
    const Base::cBounds3<float> bounds = node->worldBounds();
    // The test gives -1, 0 or 1 for outside, crossing or inside. Without a camera the result is 0,
    // so the node is still drawn, but not as wholly inside.
    const int result = looking ? bounds.frustumTest(context->worldToClip()) : 0;
    // The result plus one picks the colour: -1 takes entry 0 and 1 takes entry 2. Boxes are drawn
    // for nodes outside the view too.
    if (showBoxes_ && renderer) renderer->boxWireDrawWorld(bounds, kBoxColours[result + 1], false);
    if (result != -1) node->render(context, result == 1);
  }
}

// --- collision -------------------------------------------------------------------------

cIndexCollisionSimple::cIndexCollisionSimple() : cIndexCollision(nullptr, 0) {}

cIndexCollisionSimple::cIndexCollisionSimple(const char* name, uint32_t layerMask)
    : cIndexCollision(name, layerMask) {}

cIndexCollisionSimple::~cIndexCollisionSimple() { nodes_.clear(); }

cRefPtr<cIndexCollisionSimple> cIndexCollisionSimple::create(const char* name, uint32_t layerMask) {
  return cRefPtr<cIndexCollisionSimple>(new cIndexCollisionSimple(name, layerMask));
}

namespace {

using tEntry = std::pair<int32_t, cNode*>;

// Needs the array sorted by id. Gives the first entry whose id is not below the key, which is also
// where to insert: with ids 2, 5 and 9, key 6 gives the entry of 9. Callers must check for the end
// and for a match.
std::vector<tEntry>::iterator entryAt(std::vector<tEntry>& nodes, int32_t id) {
  return std::lower_bound(nodes.begin(), nodes.end(), id, [](const tEntry& e, int32_t key) { return e.first < key; });
}

}  // namespace

// A sorted array rather than a tree of entries: nodes come and go seldom,
// and every query walks them all.
void cIndexCollisionSimple::nodeAdd(const cRefPtr<cNode>& node) {
  if (!node) return;
  const int32_t id = node->id();
  const auto at = entryAt(nodes_, id);
  // The first node added under an id stays; a later one is ignored.
  if (at != nodes_.end() && at->first == id) return;
  nodes_.insert(at, tEntry(id, node.get()));
}

void cIndexCollisionSimple::nodeRemove(cNode* node) {
  if (!node) return;
  const auto at = entryAt(nodes_, node->id());
  if (at != nodes_.end() && at->second == node) nodes_.erase(at);
}

bool cIndexCollisionSimple::pick(const Base::cRay<float>& ray, tRayHit& hit, cIndexFilter* filter) {
  cApplicationServices& application = cApplicationServices::instance();
  // In this mode the index's own nodes are not asked: the current view's visibility index is,
  // without the filter.
  if (application.collisionGeometryAll()) {
    cView* view = application.currentView();
    auto* visibility =
        view ? dynamic_cast<cIndexVisibilitySimple*>(view->visibilityIndex().get()) : nullptr;
    if (!visibility) return false;
    const bool result = visibility->pick(ray, hit, nullptr);
    auto* geometry = dynamic_cast<cNodeGeometry*>(hit.node);
    cNodeCollision* proxy = application.collideAllProxy();
    if (!geometry || !proxy) return false;
    // The application's one proxy stands in for the geometry hit, so the next such pick points
    // that same proxy at another node.
    proxy->nodeSet(cRefPtr<cNode>(geometry));
    hit.node = proxy;
    return result;
  }
  bool any = false;
  for (size_t i = 0; i < nodes_.size(); ++i) {
    cNode* node = nodes_[i].second;
    if (filter && !filter->accept(node)) continue;
    if (node->pick(ray, hit)) any = true;
  }
  return any;
}

bool cIndexCollisionSimple::collide(const tSphereQuery& sphere, tSphereContact& contact, cIndexFilter* filter) {
  const Base::cSphere<float> s(sphere.centre, sphere.radius);
  tSphereContact best;
  float bestDistance = FLT_MAX;
  bool taken = false;
  for (size_t i = 0; i < nodes_.size(); ++i) {
    cNode* node = nodes_[i].second;
    if (filter && !filter->accept(node)) continue;
    // Each node writes into contact, so the nearest is copied aside. The comparison is strict:
    // with distances 3, 1 and 1 the second node wins, the lower id of the two that tie.
    if (node->collide(s, contact) && contact.distance < bestDistance) {
      best = contact;
      bestDistance = contact.distance;
      taken = true;
    }
  }
  // When nothing was taken, contact may still hold what a node wrote, so callers must go by the
  // return value.
  if (taken) contact = best;
  return taken;
}

// --- audio -------------------------------------------------------------------------------

cIndexAudioSimple::cIndexAudioSimple() : cIndexAudio("AudioSimple", 0x18000) {}

// The reverb bit is tested first, so a node with both bits is filed as a zone only. Null means the
// node is not indexed here.
std::map<int32_t, cNode*>* cIndexAudioSimple::mapOf(const cNode* node) {
  const uint32_t mask = node->layerMask();
  if (mask & kLayerReverb) return &zones_;
  if (mask & kLayerEmitter) return &emitters_;
  return nullptr;
}

void cIndexAudioSimple::nodeAdd(const cRefPtr<cNode>& node) {
  if (!node) return;
  if (auto* map = mapOf(node.get())) map->emplace(node->id(), node.get());
}

// Looked up in both maps rather than by the node's layer mask: a node
// leaving from its destructor no longer answers with its own class's mask.
void cIndexAudioSimple::nodeRemove(cNode* node) {
  if (!node) return;
  for (auto* map : {&zones_, &emitters_}) {
    auto entry = map->find(node->id());
    if (entry != map->end() && entry->second == node) map->erase(entry);
  }
  // Only flags the current zone; the pointer keeps its old value, so the flag must be looked at
  // before it is used.
  if (node == currentZone_) currentZoneStale_ = true;
}

void cIndexAudioSimple::nodesClear() {
  zones_.clear();
  emitters_.clear();
  if (currentZone_) currentZoneStale_ = true;
}

}  // namespace Tarnwick::Scene
