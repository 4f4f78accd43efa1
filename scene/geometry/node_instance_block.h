// Instance-block nodes: collision nodes that carry the instance block a
// mesh is repeated over. They draw nothing themselves; picks and
// collisions go through the wrapped node as for any collision node.
#pragma once

#include "scene/geometry/instance_block.h"
#include "scene/geometry/node_collision.h"

namespace Tarnwick::Scene {

class cNodeInstanceBlock : public cNodeCollision {
  TW_COMPONENT(cNodeInstanceBlock)

 public:
  enum : int { eAttrInstanceBlock };
  // The Pick render layer.
  static constexpr uint32_t kLayers = 1u << Renderer::kLayerPick;

  // Starts with a new, unnamed block.
  explicit cNodeInstanceBlock(const char* name = nullptr);
  ~cNodeInstanceBlock() override;

  // The collision node's record, then the block.
  Util::cStream& serialize(Util::cStream& stream) override;
  uint32_t layerMask() const override { return kLayers; }
  void render(cRenderContext*, bool) override {}
  void draw(cRenderContext*, tRenderItem*, unsigned, int) override {}

  cRefPtr<cInstanceBlock> mInstanceBlock() const { return mInstanceBlock_; }
  // Null is allowed: the node then carries no block.
  void mInstanceBlockSet(const cRefPtr<cInstanceBlock>& block);

  static Util::tAttributeTable attributeTable();

 private:
  cRefPtr<cInstanceBlock> mInstanceBlock_;
};

}  // namespace Tarnwick::Scene
