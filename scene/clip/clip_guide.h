// The guide node of a clip box or clip plane: draws the clip's outline with
// a translucent material in the BackToFront layer. It hangs directly under
// the world root, so the outline's world coordinates pass through the
// root's transform.
#pragma once

#include "scene/core/node.h"

namespace Tarnwick::Scene {

class cClip;
class cMaterial;

class cNodeClipPlaneGuide : public cNode {
  TW_COMPONENT(cNodeClipPlaneGuide)

 public:
  // The BackToFront render layer.
  static constexpr uint32_t kLayerMask = 0x40;

  enum : int { eAttrMaterial, eAttrClip };

  // The material "ClipPlaneGuide" of the effect "ClipGuide"; no clip.
  explicit cNodeClipPlaneGuide(const char* name = nullptr);
  ~cNodeClipPlaneGuide() override;

  // The node part, the material, the clip (as a reference).
  Util::cStream& serialize(Util::cStream& stream) override;
  void namedVisit(const std::function<void(Util::cComponent*)>& visit) const override;
  uint32_t layerMask() const override { return kLayerMask; }
  // One item at the node's world position, once the material has an
  // effect; nothing without a clip.
  void render(cRenderContext* context, bool fullyInside) override;
  // The clip's outline under the node's world transform.
  void draw(cRenderContext* context, tRenderItem* item, unsigned layerBit, int pass) override;

  cRefPtr<cMaterial> material() const;
  cRefPtr<cClip> clip() const;
  cClip* clipPointer() const { return clip_; }
  void clipSet(const cRefPtr<cClip>& clip);

  static Util::tAttributeTable attributeTable();

 private:
  cRefPtr<cMaterial> material_;
  // A link back to the clip that owns the guide: the clip holds the guide,
  // so a counted reference here would keep both alive for ever. The clip
  // clears it when it goes.
  cClip* clip_ = nullptr;
};

}  // namespace Tarnwick::Scene
