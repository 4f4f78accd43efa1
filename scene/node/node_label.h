// The cursor label: a text in a box shown beside the node it is attached
// to, keeping its size on screen. The application's highlight command
// attaches it to its targets, which it marks highlighted, and gives it its
// text, which is drawn into a text texture that the label's material shows.
#pragma once

#include <string>
#include <vector>

#include "scene/core/node.h"

namespace Tarnwick::Scene {

class cMaterial;
class cTextureText;

class cNodeLabel : public cNode {
  TW_COMPONENT(cNodeLabel)

 public:
  // The BackToFront render layer.
  static constexpr uint32_t kLayerMask = 0x40;

  enum : int { eAttrLabelMaterial, eAttrLabelTexture, eAttrLabel };

  // The material "CursorLabel" of the effect "Label", showing the text
  // texture "CursorText" (500 x 512 pixels of 20-point Arial) as its
  // "ColourMap". Leaves "enabled" alone.
  explicit cNodeLabel(const char* name = nullptr);
  ~cNodeLabel() override;

  // The node part, then the text.
  Util::cStream& serialize(Util::cStream& stream) override;
  uint32_t layerMask() const override { return kLayerMask; }
  // Queues one item at the node's world position while it has targets.
  void render(cRenderContext* context, bool fullyInside) override;
  // The label's rectangle, hanging from the anchor: the middle of the
  // bounds across, 0.3 of their height up.
  void draw(cRenderContext* context, tRenderItem* item, unsigned layerBit, int pass) override;

  // Stores the text and draws it into the texture.
  void labelSet(const std::string& label);
  const std::string& label() const { return label_; }
  // Moves the highlight from the old targets to the new ones; the label
  // takes the first target's world transform and local bounds. The label
  // itself and the nodes above it are no targets.
  void targetsSet(const std::vector<cRefPtr<cNode>>& targets);
  const std::vector<cRefPtr<cNode>>& targets() const { return targets_; }

  cRefPtr<cMaterial> labelMaterial() const;
  void labelMaterialSet(const cRefPtr<cMaterial>& material);
  cRefPtr<cTextureText> labelTexture() const;
  void labelTextureSet(const cRefPtr<cTextureText>& texture);

  // Where the label hangs in the node's frame.
  Base::cVector3<float> anchor() const;

  static Util::tAttributeTable attributeTable();

 private:
  cRefPtr<cMaterial> labelMaterial_;
  cRefPtr<cTextureText> labelTexture_;
  std::vector<cRefPtr<cNode>> targets_;
  std::string label_;
};

}  // namespace Tarnwick::Scene
