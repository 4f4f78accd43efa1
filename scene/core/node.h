// Scene-graph nodes: a local transform relative to the parent, a world
// transform, local and world bounds, counted children, a plain link to the
// parent, per-frame change bits and a dense instance id.
//
// The scene's update walks the tree from World once per frame. A node
// recomputes its world transform only when its own transform or its parent's
// world transform changed this frame, its world bounds only when the world
// transform or the bounds changed, and keeps its membership in the scene's
// spatial indices in step with being reached and enabled.
#pragma once

#include <string>
#include <vector>

#include "scene/core/scene_component.h"
#include "util/base/instance_id.h"
#include "util/math/bounds.h"
#include "util/math/geometry.h"
#include "util/math/matrix.h"
#include "util/math/vector.h"

namespace Tarnwick::Scene {

class cRenderContext;
class cTimeline;
struct tRenderItem;
struct tRayHit;
struct tSphereContact;

class cNode : public cSceneComponent, public Util::cInstanceId<cNode> {
  TW_COMPONENT(cNode)

 public:
  // Bits of flags().
  enum : uint32_t {
    eFlagReached = 0x1,             // the update reached the node this frame
    eFlagTransformChanged = 0x4,    // the local transform changed
    eFlagWorldChanged = 0x8,        // the world transform was recomputed
    eFlagBoundsChanged = 0x10,      // the local bounds changed
    eFlagWorldBoundsChanged = 0x20, // the world bounds were recomputed
    eFlagIndexed = 0x40,            // the node is in the spatial indices
    eFlagContentsChanged = 0x80,    // node-type state beyond transform and bounds
    eFlagHighlight = 0x200,
    // Cleared at the end of every node update.
    eFlagsFrame = eFlagReached | eFlagTransformChanged | eFlagWorldChanged | eFlagBoundsChanged |
                  eFlagWorldBoundsChanged | eFlagContentsChanged,
    // What a node loaded from a stream starts with.
    eFlagsLoaded = eFlagTransformChanged | eFlagBoundsChanged,
  };

  // The FrontToBack render layer: what a plain node is drawn in.
  static constexpr uint32_t kLayerMaskDefault = 0x20;

  // Attribute numbers within the "Node" description.
  enum : int {
    eAttrFlags, eAttrTransform, eAttrWorldTransform, eAttrBounds, eAttrWorldBounds, eAttrAnimation,
    eAttrPosition, eAttrFront, eAttrBack, eAttrUp, eAttrDown, eAttrLeft, eAttrRight,
    eAttrWorldPosition, eAttrWorldFront, eAttrWorldBack, eAttrWorldUp, eAttrWorldDown, eAttrWorldLeft,
    eAttrWorldRight, eAttrHighlight, eAttrVisibility,
  };

  explicit cNode(const char* name = nullptr);
  ~cNode() override;

  // The scene-component fields, the flags, transform, bounds, the children
  // and the parent link. A loaded node starts with the flags 0x14.
  Util::cStream& serialize(Util::cStream& stream) override;
  // The own animation time, else the parent's; unset at a root without one.
  Base::tTime animationTime() const override;

  // The render layers the node is drawn in (bit i is layer i).
  virtual uint32_t layerMask() const;
  // The steps of the node update, in order.
  virtual void updateBegin(Base::tTime previous);
  virtual void worldTransformUpdate(Base::tTime previous);
  virtual void updateOwned(Base::tTime previous);
  virtual void worldBoundsUpdate(Base::tTime previous);
  virtual void spatialIndexUpdate(Base::tTime previous);
  // Queues the node's render items; draws one of them.
  virtual void render(cRenderContext* context, bool fullyInside);
  virtual void draw(cRenderContext* context, tRenderItem* item, unsigned layerBit, int pass);
  // A world ray and sphere against the node; the records keep the nearest.
  virtual bool pick(const Base::cRay<float>& ray, tRayHit& hit);
  virtual bool collide(const Base::cSphere<float>& sphere, tSphereContact& contact);
  // Takes the subtree out of the spatial indices, children first.
  virtual void spatialIndexRemoveTree();

  // True when `m` equals the transform (nothing changed); else copies it.
  bool transformSet(const Base::cMatrix4<float>& m);
  // Sets the local transform that gives the world transform `w` under the
  // parent's world transform as currently stored.
  void worldTransformSet(const Base::cMatrix4<float>& w);
  // Moves the node under `parent` (null: makes it a root). The caller holds
  // its own reference across the call.
  void parentSet(const cRefPtr<cNode>& parent);

  // Node files: the node with its whole subtree behind the magic "MGES".
  // The parent and what lies above it stay out, so the node reads back as a
  // root. Saving is false when the file cannot be written. Loading gives a
  // subtree registered in the current scene and attached nowhere; null when
  // the file cannot be opened or read or holds no node.
  static bool save(cNode* node, const char* fileName);
  static cRefPtr<cNode> load(const char* fileName);

  cRefPtr<cNode> parent() const { return cRefPtr<cNode>(parent_); }
  cNode* parentPointer() const { return parent_; }
  std::vector<cRefPtr<cNode>> children() const { return children_; }
  bool hasChildren() const { return !children_.empty(); }

  uint32_t flags() const { return flags_; }
  // The layer mask the node joined the spatial indices with, while it is in
  // them (eFlagIndexed).
  uint32_t indexMask() const { return indexMask_; }
  const Base::cMatrix4<float>& transform() const { return transform_; }
  const Base::cMatrix4<float>& worldTransform() const { return worldTransform_; }
  Base::cBounds3<float> bounds() const { return bounds_; }
  Base::cBounds3<float> worldBounds() const { return worldBounds_; }
  cRefPtr<cTimeline> animation() const;
  void animationSet(const cRefPtr<cTimeline>& animation);
  bool highlight() const { return (flags_ & eFlagHighlight) != 0; }
  void highlightSet(bool on);
  float visibility() const { return visibility_; }
  void visibilitySet(float visibility) { visibility_ = visibility; }

  // Axes of the local and world transforms: right = row 0, up = row 1,
  // back = row 2, position = row 3.
  Base::cVector3<float> position() const { return row(transform_, 3, 1.0f); }
  Base::cVector3<float> front() const { return row(transform_, 2, -1.0f); }
  Base::cVector3<float> back() const { return row(transform_, 2, 1.0f); }
  Base::cVector3<float> up() const { return row(transform_, 1, 1.0f); }
  Base::cVector3<float> down() const { return row(transform_, 1, -1.0f); }
  Base::cVector3<float> left() const { return row(transform_, 0, -1.0f); }
  Base::cVector3<float> right() const { return row(transform_, 0, 1.0f); }
  Base::cVector3<float> worldPosition() const { return row(worldTransform_, 3, 1.0f); }
  Base::cVector3<float> worldFront() const { return row(worldTransform_, 2, -1.0f); }
  Base::cVector3<float> worldBack() const { return row(worldTransform_, 2, 1.0f); }
  Base::cVector3<float> worldUp() const { return row(worldTransform_, 1, 1.0f); }
  Base::cVector3<float> worldDown() const { return row(worldTransform_, 1, -1.0f); }
  Base::cVector3<float> worldLeft() const { return row(worldTransform_, 0, -1.0f); }
  Base::cVector3<float> worldRight() const { return row(worldTransform_, 0, 1.0f); }

  // World transforms from the root down to this node, and below it.
  void worldTransformUpdateUp();
  void worldTransformUpdateDown();
  // Refreshes the subtree without connections (a snapshot being applied).
  void updateSubtree(Base::tTime previous);
  // The names from the root down, joined by "/".
  std::string pathName() const;
  // The bounds of the enabled geometry of the subtree, in this node's frame.
  Base::cBounds3<float> subtreeGeometryBounds();

  static Util::tAttributeTable attributeTable();

 protected:
  // The node update: transforms, children, owned objects, bounds, indices.
  void updateSelf(Base::tTime previous) override;

  // What every update reads comes first, the matrices and boxes that only
  // changed nodes touch after it.
  uint32_t flags_ = 0;
  // The layer mask the node joined the indices with: it leaves them with
  // the same one, also from its destructor, where the most derived class's
  // mask can no longer be asked for.
  uint32_t indexMask_ = 0;
  cNode* parent_ = nullptr;
  std::vector<cRefPtr<cNode>> children_;
  // With the links above, all that the destructor touches: a tree of many
  // nodes goes in a few cache lines per node.
  cRefPtr<cTimeline> animation_;
  float visibility_ = 1.0f;
  // While a stream reads its children: its place + 1 on that stream's
  // stack of nodes being read; else 0.
  uint32_t loadListing_ = 0;
  Base::cMatrix4<float> transform_;
  Base::cMatrix4<float> worldTransform_;
  Base::cBounds3<float> bounds_;
  Base::cBounds3<float> worldBounds_;

 private:
  friend class cScene;
  // Applying a snapshot marks World reached before refreshing the tree.
  friend class cSceneSnapshot;
  static Base::cVector3<float> row(const Base::cMatrix4<float>& m, int r, float sign) {
    return Base::cVector3<float>(sign * m.m[4 * r], sign * m.m[4 * r + 1], sign * m.m[4 * r + 2]);
  }
  void indexLeave();
};

}  // namespace Tarnwick::Scene
