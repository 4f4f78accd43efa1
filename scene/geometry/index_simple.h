// The simple spatial indices: no subdivision, the collected nodes kept by
// node id so that queries visit them in ascending id order, each query a
// linear pass in which the nodes do their own work (a geometry node through
// its triangle tree).
//
//   cIndexVisibilitySimple  "VisibiltySimple", layers 0x7fff: what a view
//                           draws (cameras and lights are left out), and
//                           picks over everything visible
//   cIndexCollisionSimple   the navigation controller's three indices of
//                           collision, pick and trigger nodes
//   cIndexAudioSimple       "AudioSimple", layers 0x18000: reverb zones and
//                           sound emitters
//
// The indices pass the query records through to the nodes and write only
// their node field.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "scene/core/index.h"
#include "scene/geometry/triangle_tree.h"

namespace Tarnwick::Scene {

// Render-layer bits the indices sort by.
inline constexpr uint32_t kLayerCamera = 0x2000;
inline constexpr uint32_t kLayerLight = 0x4000;
inline constexpr uint32_t kLayerReverb = 0x8000;
inline constexpr uint32_t kLayerEmitter = 0x10000;

// Chooses the nodes a query visits; a query given none visits every node.
class cIndexFilter {
 public:
  virtual ~cIndexFilter() = default;
  virtual bool accept(cNode* node) = 0;
};

// The visibility indices a view can be given, by type name.
class cIndexVisibility : public cIndex {
  TW_COMPONENT(cIndexVisibility)

 public:
  using cIndex::cIndex;
};

class cIndexVisibilitySimple : public cIndexVisibility {
  TW_COMPONENT(cIndexVisibilitySimple)

 public:
  cIndexVisibilitySimple();

  // Stores the node in slot id (growing the array), unless it is a camera
  // or a light; a node already there gives way.
  void nodeAdd(const cRefPtr<cNode>& node) override;
  // Empties slot id; the array never shrinks.
  void nodeRemove(cNode* node) override;
  void nodesClear() override { nodes_.clear(); }

  // Every accepted node's pick in id order; each hit node becomes the
  // record's node, so the nearest hit is the one reported (every pick
  // accepts only hits nearer than the record's t).
  bool pick(const Base::cRay<float>& ray, tRayHit& hit, cIndexFilter* filter = nullptr);
  // The same walk with collide; each node that reports a contact becomes
  // the record's node. No node applies a direction test.
  bool collide(const tSphereQuery& sphere, tSphereContact& contact, cIndexFilter* filter = nullptr);

  // Hands every node that the pass's camera may see to cNode::render, in
  // id order; a node not yet validated is validated and rendered first
  // once the application is ready. With the "showboxes" switch on, every
  // node's world bounds are drawn as a wire box coloured by the test:
  // yellow intersecting, green inside, red outside.
  void collect(Renderer::cTarget* target, cRenderContext* context) override;

  // Slot i holds the node of id i, or null.
  const std::vector<cNode*>& nodes() const { return nodes_; }

  // The process-wide switch of the "showboxes" command; off at start.
  static bool showBoxes() { return showBoxes_; }
  static void showBoxesSet(bool on) { showBoxes_ = on; }

 private:
  std::vector<cNode*> nodes_;
  static inline bool showBoxes_ = false;
};

class cIndexCollision : public cIndex {
  TW_COMPONENT(cIndexCollision)

 public:
  using cIndex::cIndex;
};

class cIndexCollisionSimple : public cIndexCollision {
  TW_COMPONENT(cIndexCollisionSimple)

 public:
  // No name and no layers: what the type registry makes.
  cIndexCollisionSimple();
  cIndexCollisionSimple(const char* name, uint32_t layerMask);
  ~cIndexCollisionSimple() override;

  // A new index of that name and layers.
  static cRefPtr<cIndexCollisionSimple> create(const char* name, uint32_t layerMask);

  // Enters the node under its id; a node already entered under the id
  // stays.
  void nodeAdd(const cRefPtr<cNode>& node) override;
  void nodeRemove(cNode* node) override;
  void nodesClear() override { nodes_.clear(); }

  // With the current controller's "collisionGeometryAll": the current
  // view's visibility pick (the filter unused), reporting a geometry node
  // hit through the controller's proxy collision node and anything else as
  // no hit. Otherwise every accepted node's pick in id order; the nodes,
  // collision nodes all, name themselves in the record.
  bool pick(const Base::cRay<float>& ray, tRayHit& hit, cIndexFilter* filter = nullptr);
  // Every accepted node's collide in id order, keeping a copy of the
  // nearest contact reported, which ends in the record. Without a contact
  // the record is as it was given.
  bool collide(const tSphereQuery& sphere, tSphereContact& contact, cIndexFilter* filter = nullptr);

  // (id, node) in ascending id order.
  const std::vector<std::pair<int32_t, cNode*>>& nodes() const { return nodes_; }

 private:
  std::vector<std::pair<int32_t, cNode*>> nodes_;
};

class cIndexAudio : public cIndex {
  TW_COMPONENT(cIndexAudio)

 public:
  using cIndex::cIndex;
};

class cIndexAudioSimple : public cIndexAudio {
  TW_COMPONENT(cIndexAudioSimple)

 public:
  cIndexAudioSimple();

  // A reverb node goes to the zones, else an emitter to the emitters; an
  // entry of the same id stays.
  void nodeAdd(const cRefPtr<cNode>& node) override;
  void nodeRemove(cNode* node) override;
  void nodesClear() override;

  // Places the sound system's listener at the node, looking down its -z
  // with its +y up, and switches the reverb to the first zone in id order
  // that holds the node: a new zone's reverb when the zone changes, the mix
  // to 0 once when the node leaves every zone. Nothing without a sound
  // system.
  void listenerUpdate(cNode* listener);

  const std::map<int32_t, cNode*>& zones() const { return zones_; }
  const std::map<int32_t, cNode*>& emitters() const { return emitters_; }
  // The zone the listener was last found in, or null.
  cNode* currentZone() const { return currentZone_; }

 private:
  std::map<int32_t, cNode*>* mapOf(const cNode* node);

  std::map<int32_t, cNode*> zones_;
  std::map<int32_t, cNode*> emitters_;
  // Compared by address only, never followed.
  cNode* currentZone_ = nullptr;
  // The current zone left the index. Its address may come back as another
  // zone, which must still get its own reverb; leaving still zeroes the mix.
  bool currentZoneStale_ = false;
};

}  // namespace Tarnwick::Scene
