// Nodes that serve the interactive tools rather than the scene's content.
//
// Debug primitives show a list of points on screen, as crosses of 20 pixels
// or as a pair of wire boxes, one of the points highlighted in red; the
// navigation controller keeps one for its own indicators and scene files
// may hold others. The points belong to the node's owner and are not
// stored.
//
// Handles carry the model of the editing handles, loaded from the node file
// "handles1.seg", whose geometry parts each get a pick node so that they can
// be hit with the mouse.
#pragma once

#include <vector>

#include "scene/core/node.h"
#include "util/math/vector.h"

namespace Tarnwick::Util {
class cValue;
}

namespace Tarnwick::Scene {

class cMaterial;

class cNodeDebugPrims : public cNode {
  TW_COMPONENT(cNodeDebugPrims)

 public:
  // The BackToFront render layer.
  static constexpr uint32_t kLayerMask = 0x40;
  // Screen pixels from the centre of a cross to its ends.
  static constexpr float kCrossHalf = 10.0f;
  // Half-sizes of the two boxes, in metres of the current scene.
  static constexpr float kBoxOuter = 0.25f;
  static constexpr float kBoxInner = 0.05f;

  enum : int {
    eAttrMaterial, eAttrTarget, eAttrTargetNode, eAttrPicking, eAttrPickedNode, eAttrHighlightIndex, eAttrMBox,
  };

  // The material "DebugPrims" of the effect "Label"; enabled.
  explicit cNodeDebugPrims(const char* name = nullptr);
  ~cNodeDebugPrims() override;

  // The node part, material, target, targetNode, picking, pickedNode,
  // highlight and mBox; not the points.
  Util::cStream& serialize(Util::cStream& stream) override;
  uint32_t layerMask() const override { return kLayerMask; }
  // One item at the node's world position while enabled and holding points.
  void render(cRenderContext* context, bool fullyInside) override;
  // Every point in front of the eye: a cross in its colour, or with mBox set
  // a red outer and a yellow inner wire box around it.
  void draw(cRenderContext* context, tRenderItem* item, unsigned layerBit, int pass) override;

  cRefPtr<cMaterial> material() const;
  // Kept and stored for the tools; the node itself does not use them.
  cRefPtr<Util::cValue> target() const;
  void targetSet(const cRefPtr<Util::cValue>& target);
  cRefPtr<Util::cValue> targetNode() const;
  void targetNodeSet(const cRefPtr<Util::cValue>& targetNode);
  bool picking() const { return picking_; }
  void pickingSet(bool picking);
  cRefPtr<cNode> pickedNode() const;
  void pickedNodeSet(const cRefPtr<cNode>& node);
  // The attribute "highlight": the index of the point drawn in red (named
  // apart from the node's highlight flag).
  int highlightIndex() const { return highlight_; }
  void highlightIndexSet(int index);
  // Non-zero draws boxes in place of crosses.
  int mBox() const { return mBox_; }
  void mBoxSet(int box);

  // In the node's own coordinates.
  std::vector<Base::cVector3<float>>& points() { return points_; }
  const std::vector<Base::cVector3<float>>& points() const { return points_; }

  static Util::tAttributeTable attributeTable();

 private:
  cRefPtr<cMaterial> material_;
  cRefPtr<Util::cValue> target_;
  cRefPtr<Util::cValue> targetNode_;
  bool picking_ = false;
  cRefPtr<cNode> pickedNode_;
  int highlight_ = 0;
  int mBox_ = 0;
  std::vector<Base::cVector3<float>> points_;
};

class cNodeHandles : public cNode {
  TW_COMPONENT(cNodeHandles)

 public:
  // The BackToFront render layer.
  static constexpr uint32_t kLayerMask = 0x40;
  // The node file of the handle model, found through the file manager.
  static constexpr const char* kModelFile = "handles1.seg";

  enum : int { eAttrHandleMaterial, eAttrHandles, eAttrScale };

  // The material "Handles" of the effect "Handles", the model loaded from
  // kModelFile (none when the file is missing or holds no node) with a pick
  // node "Pick<name>" under it for every geometry child; enabled. A model
  // file that itself holds handles gives those inner handles no model.
  explicit cNodeHandles(const char* name = nullptr);
  ~cNodeHandles() override;

  // The node part, then the scale.
  Util::cStream& serialize(Util::cStream& stream) override;
  uint32_t layerMask() const override { return kLayerMask; }
  // Queues one item at the node's world position while it has handle nodes.
  void render(cRenderContext* context, bool fullyInside) override;
  // Draws nothing of its own.
  void draw(cRenderContext*, tRenderItem*, unsigned, int) override {}

  cRefPtr<cMaterial> handleMaterial() const;
  void handleMaterialSet(const cRefPtr<cMaterial>& material);
  cRefPtr<cNode> handles() const;
  void handlesSet(const cRefPtr<cNode>& model);
  float scale() const { return scale_; }
  void scaleSet(float scale);
  const std::vector<cRefPtr<cNode>>& handleNodes() const { return handleNodes_; }

  static Util::tAttributeTable attributeTable();

 private:
  void modelLoad();

  cRefPtr<cMaterial> handleMaterial_;
  cRefPtr<cNode> handles_;
  // The handle parts in use; nothing fills it yet, so handles never queue.
  std::vector<cRefPtr<cNode>> handleNodes_;
  float scale_ = 1.0f;
};

}  // namespace Tarnwick::Scene
