#include "scene/core/node.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "scene/animation/timeline.h"
#include "scene/core/scene.h"
#include "util/stream/stream.h"
#include "util/system/log.h"

namespace Tarnwick::Scene {

using namespace Util;
using Base::cBounds3;
using Base::cMatrix4;
using Base::tTime;

tAttributeTable cNode::attributeTable() {
  static const cAttributeTable table{
      attributeDescriptionCreate("flags", &cNode::flags),
      attributeDescriptionCreate<1>("transform", &cNode::transform, &cNode::transformSet),
      attributeDescriptionCreate("worldTransform", &cNode::worldTransform, &cNode::worldTransformSet),
      attributeDescriptionCreate("bounds", &cNode::bounds),
      attributeDescriptionCreate("worldBounds", &cNode::worldBounds),
      attributeDescriptionCreate("animation", &cNode::animation, &cNode::animationSet),
      attributeDescriptionCreate("position", &cNode::position),
      attributeDescriptionCreate("front", &cNode::front),
      attributeDescriptionCreate("back", &cNode::back),
      attributeDescriptionCreate("up", &cNode::up),
      attributeDescriptionCreate("down", &cNode::down),
      attributeDescriptionCreate("left", &cNode::left),
      attributeDescriptionCreate("right", &cNode::right),
      attributeDescriptionCreate("worldPosition", &cNode::worldPosition),
      attributeDescriptionCreate("worldFront", &cNode::worldFront),
      attributeDescriptionCreate("worldBack", &cNode::worldBack),
      attributeDescriptionCreate("worldUp", &cNode::worldUp),
      attributeDescriptionCreate("worldDown", &cNode::worldDown),
      attributeDescriptionCreate("worldLeft", &cNode::worldLeft),
      attributeDescriptionCreate("worldRight", &cNode::worldRight),
      attributeDescriptionCreate<1>("highlight", &cNode::highlight, &cNode::highlightSet),
      attributeDescriptionCreate<1>("visibility", &cNode::visibility, &cNode::visibilitySet),
  };
  return table.entries();
}

cComponentDescription cNode::description_("Node", &cSceneComponent::description_, &createInstance<cNode>,
                                          &cNode::attributeTable);

namespace {

// The nodes whose child lists a stream is reading, innermost last, with the
// nodes read meanwhile that name them as their parent. A file can describe
// any graph; these let loading keep the tree a tree: no node becomes its
// own descendant, and no parent link outlives the list that should hold it.
// A node whose children are all read is no ancestor of what follows, even
// while its own parent link is still being read. They belong to the stream:
// a deep tree is read on more than one thread, and a load may start
// another (a clip box reads its handle scene).
struct tLoadFrame {
  cNode* node;
  bool listing;
  std::vector<cNode*> claimants;
};
class cTreeLoad final : public cStreamHelper {
 public:
  static std::vector<tLoadFrame>& of(cStream& stream) {
    // Asked for by every node read: its exact type is cheaper to ask for
    // than a cast through the hierarchy.
    cStreamHelper* helper = stream.helper(kStreamHelperTree);
    if (helper && typeid(*helper) == typeid(cTreeLoad)) return static_cast<cTreeLoad*>(helper)->frames;
    auto* made = new cTreeLoad;
    stream.helperSet(kStreamHelperTree, made);
    return made->frames;
  }
  std::vector<tLoadFrame> frames;
};

// The frame of `node` while its children are being read, found through
// the place the node keeps (a deep tree asks for every child and every
// parent link).
tLoadFrame* listingFrame(std::vector<tLoadFrame>& loading, const cNode* node, uint32_t at) {
  if (at == 0 || at > loading.size()) return nullptr;
  tLoadFrame& frame = loading[at - 1];
  return frame.node == node && frame.listing ? &frame : nullptr;
}

bool holds(const std::vector<cRefPtr<cNode>>& list, const cNode* node) {
  return std::any_of(list.begin(), list.end(), [node](const cRefPtr<cNode>& n) { return n.get() == node; });
}

// The registered geometry node type, once there is one.
const cSerializableDescription* geometryDescription() {
  static const cSerializableDescription* found = nullptr;
  if (!found) found = cSerializableRegistry::instance().find("Serializable.Component.SceneComponent.Node.Geometry");
  return found;
}

}  // namespace

cNode::cNode(const char* name) : cSceneComponent(name) {
  if (scene()) scene()->nodeAdd(this);
}

cNode::~cNode() {
  indexLeave();
  {
    // Moved out first: a child's destructor must not find the list half
    // torn down. Each child is unlinked just before its reference goes, so
    // that a large tree is walked once.
    std::vector<cRefPtr<cNode>> doomed = std::move(children_);
    children_.clear();
    for (cRefPtr<cNode>& child : doomed) {
      if (child && child->parent_ == this) child->parent_ = nullptr;
      child.reset();
    }
  }
  if (scene()) scene()->nodeRemove(this);
  if (!children_.empty()) debugTrace("ERROR: Child list wasn't empty on node shutdown!\n");
  visibility_ = 0.0f;
  parent_ = nullptr;
  flags_ = 0;
  animation_.reset();
}

void cNode::indexLeave() {
  if (scene() && indexMask_) scene()->indexNodeRemove(this, indexMask_);
}

// --- update -------------------------------------------------------------------

void cNode::updateSelf(tTime previous) {
  if (parent_ && (parent_->flags_ & eFlagReached)) flags_ |= eFlagReached;
  updateBegin(previous);
  worldTransformUpdate(previous);
  // By index, holding each child for its update: an update may change the
  // list under the loop.
  for (size_t i = 0; i < children_.size(); ++i) {
    cRefPtr<cNode> child = children_[i];
    child->update();
  }
  updateOwned(previous);
  worldBoundsUpdate(previous);
  spatialIndexUpdate(previous);
  flags_ &= ~uint32_t(eFlagsFrame);
}

void cNode::updateSubtree(tTime previous) {
  if (parent_ && (parent_->flags_ & eFlagReached)) flags_ |= eFlagReached;
  updateBegin(previous);
  worldTransformUpdate(previous);
  updateOwned(previous);
  worldBoundsUpdate(previous);
  spatialIndexUpdate(previous);
  for (const cRefPtr<cNode>& child : children()) child->updateSubtree(previous);
  flags_ &= ~uint32_t(eFlagsFrame);
}

void cNode::updateBegin(tTime) {}

void cNode::worldTransformUpdate(tTime) {
  if (parent_) {
    if (!(flags_ & eFlagTransformChanged) && !(parent_->flags_ & eFlagWorldChanged)) return;
    worldTransform_ = transform_ * parent_->worldTransform_;
  } else {
    if (!(flags_ & eFlagTransformChanged)) return;
    worldTransform_ = transform_;
  }
  flags_ |= eFlagWorldChanged;
}

void cNode::updateOwned(tTime) {}

void cNode::worldBoundsUpdate(tTime) {
  if (!(flags_ & (eFlagWorldChanged | eFlagBoundsChanged))) return;
  worldBounds_ = bounds_.transform(worldTransform_);
  flags_ |= eFlagWorldBoundsChanged;
}

void cNode::spatialIndexUpdate(tTime) {
  cScene* s = scene();
  const bool live = (flags_ & eFlagReached) && enabled_;
  if (flags_ & eFlagIndexed) {
    if (!live) {
      flags_ &= ~uint32_t(eFlagIndexed);
      if (s) s->indexNodeRemove(this, indexMask_);
      return;
    }
    if (!s) return;
    if (flags_ & eFlagWorldChanged) s->indexNodeMoved(this, indexMask_);
    if (flags_ & (eFlagBoundsChanged | eFlagContentsChanged)) s->indexNodeChanged(this, indexMask_);
  } else if (live) {
    flags_ |= eFlagIndexed;
    indexMask_ = layerMask();
    if (s) s->indexNodeAdd(this, indexMask_);
  }
}

void cNode::spatialIndexRemoveTree() {
  for (size_t i = 0; i < children_.size(); ++i) {
    cRefPtr<cNode> child = children_[i];
    child->spatialIndexRemoveTree();
  }
  if (!(flags_ & eFlagIndexed)) return;
  flags_ &= ~uint32_t(eFlagIndexed);
  if (scene()) scene()->indexNodeRemove(this, indexMask_);
}

uint32_t cNode::layerMask() const { return kLayerMaskDefault; }
void cNode::render(cRenderContext*, bool) {}
void cNode::draw(cRenderContext*, tRenderItem*, unsigned, int) {}
bool cNode::pick(const Base::cRay<float>&, tRayHit&) { return false; }
bool cNode::collide(const Base::cSphere<float>&, tSphereContact&) { return false; }

tTime cNode::animationTime() const {
  if (animationTime_ != kTimeUnset || !parent_) return animationTime_;
  return parent_->animationTime();
}

// --- transforms and hierarchy ---------------------------------------------------

bool cNode::transformSet(const cMatrix4<float>& m) {
  if (m == transform_) return true;
  transform_ = m;
  flags_ |= eFlagTransformChanged;
  return false;
}

void cNode::worldTransformSet(const cMatrix4<float>& w) {
  if (parent_) {
    const cMatrix4<float>& pw = parent_->worldTransform_;
    const float det = pw.determinant();
    if (det == 0.0f || !std::isfinite(det)) {
      logError("Node %s: the parent's world transform cannot be inverted; transform kept\n", name());
      return;
    }
    transform_ = w * (pw.adjoint() * (1.0f / det));
  } else {
    transform_ = w;
  }
  flags_ |= eFlagTransformChanged;
}

void cNode::parentSet(const cRefPtr<cNode>& p) {
  if (p.get() == parent_) return;
  // Only a node with children has descendants to be put under: a chain
  // grown at its end is not walked up for each link.
  for (const cNode* n = p.get(); n && (n == this || !children_.empty()); n = n->parent_) {
    if (n == this) {
      logError("Node %s cannot be put under its own descendant %s\n", name(), p->name());
      return;
    }
  }
  // Leaving the old parent may drop the last reference: keep the node alive
  // to the end of the call.
  cComponentHold hold(this);
  if (parent_) {
    std::erase_if(parent_->children_, [this](const cRefPtr<cNode>& n) { return n.get() == this; });
    spatialIndexRemoveTree();
  }
  parent_ = p.get();
  if (p) p->children_.emplace_back(this);
  flags_ |= eFlagTransformChanged;
}

void cNode::worldTransformUpdateUp() {
  if (parent_) parent_->worldTransformUpdateUp();
  worldTransformUpdate(tTime(0));
}

void cNode::worldTransformUpdateDown() {
  for (const cRefPtr<cNode>& child : children()) {
    child->worldTransformUpdate(tTime(0));
    child->worldTransformUpdateDown();
  }
}

cRefPtr<cTimeline> cNode::animation() const { return animation_; }

void cNode::animationSet(const cRefPtr<cTimeline>& animation) {
  animation_ = animation;
  notify(&description_, eAttrAnimation);
}

void cNode::highlightSet(bool on) {
  if (on)
    flags_ |= eFlagHighlight;
  else
    flags_ &= ~uint32_t(eFlagHighlight);
}

std::string cNode::pathName() const {
  if (!parent_) return name_;
  return parent_->pathName() + "/" + name_;
}

cBounds3<float> cNode::subtreeGeometryBounds() {
  const cSerializableDescription* geometry = geometryDescription();
  cBounds3<float> result;
  struct tVisit {
    const cSerializableDescription* geometry;
    cBounds3<float>& result;
    void operator()(cNode* node, const cMatrix4<float>& m) const {
      if (!node || !node->enabled_) return;
      if (geometry && node->serializableDescription()->isA(geometry)) {
        node->worldTransformUpdateUp();
        node->worldBoundsUpdate(tTime(0));
        result.extend(node->bounds_.transform(m));
      }
      for (const cRefPtr<cNode>& child : node->children()) (*this)(child.get(), child->transform_ * m);
    }
  };
  tVisit{geometry, result}(this, cMatrix4<float>());
  return result;
}

// --- stream -----------------------------------------------------------------------

cStream& cNode::serialize(cStream& stream) {
  cSceneComponent::serialize(stream);
  stream.serialize(flags_);
  stream.serialize(transform_);
  stream.serialize(bounds_);
  if (!stream.isLoading()) {
    stream.countWrite(static_cast<int>(children_.size()));
    for (cRefPtr<cNode>& child : children_) serializeRef(stream, child);
    stream.blockEnd();
    serializePointer(stream, parent_);
    // The timeline that animates the node is held but not stored; a
    // timeline's events may name the node in turn.
    serializeHeld(stream, animation_);
    return stream;
  }

  for (const cRefPtr<cNode>& child : children_)
    if (child && child->parent_ == this) child->parent_ = nullptr;
  children_.clear();
  std::vector<tLoadFrame>& loading = cTreeLoad::of(stream);
  loading.push_back({this, true, {}});
  loadListing_ = uint32_t(loading.size());
  // The children lists are what holds the tree together: each child's link
  // goes to the node that lists it. The claimants' links are cut first and
  // the list's children linked after, so that a claimant keeps its link
  // only when it is listed, without a search of the list for each one. So
  // too when the stream fails inside the list: a claimant read so far may
  // live on, held elsewhere, and must not keep a link to a node that does
  // not hold it.
  const auto childrenLink = [this, &loading] {
    std::vector<cNode*> claimants = std::move(loading.back().claimants);
    loading.pop_back();
    loadListing_ = 0;
    for (cNode* claimant : claimants)
      if (claimant->parent_ == this) claimant->parent_ = nullptr;
    for (const cRefPtr<cNode>& child : children_) child->parent_ = this;
  };
  const auto parentCheck = [this, &loading] {
    if (parent_ == this) {
      parent_ = nullptr;
    } else if (parent_) {
      if (tLoadFrame* frame = listingFrame(loading, parent_, parent_->loadListing_))
        frame->claimants.push_back(this);  // decided once its list is complete
      else if (!holds(parent_->children_, this))
        parent_ = nullptr;
    }
  };
  try {
    const int count = stream.countRead();
    for (int i = 0; i < count; ++i) {
      cRefPtr<cNode> child;
      serializeRef(stream, child);
      if (!child) continue;
      if (child.get() == this || listingFrame(loading, child.get(), child->loadListing_)) {
        logError("Node %s: child %s would be its own ancestor; dropped\n", name(), child->name());
        continue;
      }
      // A node has one place in the tree, and what a save writes lists it
      // once: a second list naming it is a damaged file, which would leave
      // the child with one parent link and two holders, and let a later
      // move close a loop through the lists. Only a forged file names a
      // child whose link goes to a node that is not this one and lists it.
      if (const cNode* other = child->parent_; other && other != this && holds(other->children_, child.get())) {
        logError("Node %s: child %s is listed by %s already\n", name(), child->name(), other->name());
        throw cFileException{cFileException::eRead, 4};
      }
      children_.push_back(std::move(child));
    }
    stream.blockEnd();
    loading.back().listing = false;
    loadListing_ = 0;
    serializePointer(stream, parent_);
  } catch (...) {
    childrenLink();
    parentCheck();
    throw;
  }
  childrenLink();
  parentCheck();
  flags_ = eFlagsLoaded;
  return stream;
}

}  // namespace Tarnwick::Scene
