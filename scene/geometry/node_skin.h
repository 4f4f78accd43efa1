// Skin nodes: meshes deformed on the CPU just before each is drawn.
//
// Each part is a mesh drawn with a material and a palette of the node's
// bones. When a part is queued, its mesh's dynamic streams are recomputed
// into the renderer's vertex buffer: morph channels blend source streams
// with the node's weights, and the skin binding moves source positions and
// normals by the weighted bone matrices. Skinned positions are in world
// space already. Skins are drawn but never picked or collided with.
#pragma once

#include <vector>

#include "scene/core/node.h"
#include "scene/geometry/mesh.h"
#include "scene/material/material.h"
#include "util/value/value.h"

namespace Tarnwick::Scene {

struct tSkinPart {
  cRefPtr<cMesh> mesh;
  cRefPtr<cMaterial> material;
  // The part's bone palette: entry k is the node's bone that the vertices'
  // bone index k names.
  std::vector<uint32_t> boneIndices;
  // Kept and stored for the tools that wrote them; drawing does not read
  // them.
  std::vector<uint32_t> auxIndices;
  uint32_t auxValue = 0;
};

struct tSkinBone {
  cRefPtr<cNode> bone;
  // From the mesh's bind space into the bone's space.
  Base::cMatrix4<float> offset;
};

class cNodeSkin : public cNode {
  TW_COMPONENT(cNodeSkin)

 public:
  enum : int { eAttrForcedMaterial };
  // The FrontToBack layer, whatever the materials say.
  static constexpr uint32_t kLayers = 1u << Renderer::kLayerFrontToBack;

  // Starts enabled, without parts, bones, weights or forced material.
  explicit cNodeSkin(const char* name = nullptr);
  ~cNodeSkin() override;

  // The node part, the forced material, the parts, the bones, the weights.
  // Loading ends with partsSet on what was read.
  Util::cStream& serialize(Util::cStream& stream) override;

  uint32_t layerMask() const override { return kLayers; }
  // Updates the parts' materials.
  void updateOwned(Base::tTime previous) override;
  // Queues every part, enabled or not, with the view's override material,
  // else the forced material, else the part's own.
  void render(cRenderContext* context, bool fullyInside) override;
  // Draws the queued part: skinned positions as they are (world reset),
  // an unskinned node with its world transform; at the node's time.
  void draw(cRenderContext* context, tRenderItem* item, unsigned layerBit, int pass) override;
  bool pick(const Base::cRay<float>&, tRayHit&) override { return false; }
  bool collide(const Base::cSphere<float>&, tSphereContact&) override { return false; }

  const std::vector<tSkinPart>& parts() const { return parts_; }
  // Replaces the part list; the local bounds become the union of the
  // meshes' bounds and the node's bounds and contents count as changed.
  // Each part is checked against the node's bones: a morph channel or a
  // skin binding that its mesh cannot apply is logged and left out.
  void partsSet(const std::vector<tSkinPart>& parts);

  const std::vector<tSkinBone>& bones() const { return bones_; }
  // Replaces the bones and checks the parts against them again.
  void bonesSet(const std::vector<tSkinBone>& bones);

  std::vector<cRefPtr<Util::cValue>>& weights() { return weights_; }
  // Weight j as a float; 0.0 when there is no such value, it is null or it
  // cannot be read as a float.
  float valueArrayFloat(size_t j) const;

  // Whether part `part` passed the checks of its skin binding.
  bool partSkinned(int part) const { return part >= 0 && size_t(part) < skinned_.size() && skinned_[size_t(part)]; }

  cRefPtr<cMaterial> forcedMaterial() const { return forcedMaterial_; }
  void forcedMaterialSet(const cRefPtr<cMaterial>& material);

  static Util::tAttributeTable attributeTable();

 private:
  void partsCheck();

  cRefPtr<cMaterial> forcedMaterial_;
  std::vector<tSkinPart> parts_;
  std::vector<tSkinBone> bones_;
  std::vector<cRefPtr<Util::cValue>> weights_;
  // Per part: its mesh's skin binding fits the part's palette and the bones.
  std::vector<bool> skinned_;
};

}  // namespace Tarnwick::Scene
