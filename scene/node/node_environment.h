// Environment maps: a cube texture holding the surroundings of a centre
// point, and a large box around the node drawn with a material that samples
// it.
//
// Switching the node active captures the scene into the six faces: the
// current view renders six times from the centre through the node's own
// square 90-degree camera into the texture, leaving out the overlay,
// label, grid, handle and environment nodes. The map keeps what it caught
// until the next activation. The console command
//   sceneenvironment [<bool>]   capture the scene into the environment map
// makes the scene's node "Environment" when needed, centres it on the
// current view's camera and sets it active (true unless told otherwise).
#pragma once

#include <set>
#include <vector>

#include "scene/core/node.h"
#include "scene/render/render_context.h"
#include "util/event/builtin.h"
#include "util/renderer/renderer.h"

namespace Tarnwick::Scene {

class cMaterial;
class cNodeCamera;
class cNodeEnvironment;
class cTexture;

// The capture's item collector: keeps the items of nodes not left out.
class cEnvironmentFilterMap : public cElementFilter {
 public:
  explicit cEnvironmentFilterMap(cNodeEnvironment* owner) : owner_(owner) {}
  void filter(cRenderContext* context, tRenderItem* item) override;

 private:
  cNodeEnvironment* owner_;
};

// The complement: keeps the items of highlighted nodes and of those left
// out of the capture.
class cEnvironmentFilterScene : public cElementFilter {
 public:
  explicit cEnvironmentFilterScene(cNodeEnvironment* owner) : owner_(owner) {}
  void filter(cRenderContext* context, tRenderItem* item) override;

 private:
  cNodeEnvironment* owner_;
};

class cNodeEnvironment : public cNode {
  TW_COMPONENT(cNodeEnvironment)

 public:
  // The Environment render layer.
  static constexpr uint32_t kLayerMask = 0x2;
  static constexpr float kExtent = 1e10f;
  static constexpr float kDistance = 1000.0f;
  // Half the side of the box drawn around the node.
  static constexpr float kBoxHalf = 100.0f;
  // The cube texture: kind 2, B8G8R8A8, 1024 x 1024, a render target.
  static constexpr int kTextureKind = 2;
  static constexpr int kTexturePixelFormat = 5;
  static constexpr unsigned kTextureSize = 1024;
  static constexpr unsigned kTextureFlags = 50;

  enum : int { eAttrMaterial, eAttrTexture, eAttrCamera, eAttrCentre, eAttrActive, eAttrTarget };

  // The material "EnvironmentMap" of the effect of that name, whose
  // "ColourMap" is the cube texture "Environment"; enabled, with bounds
  // that no visibility test culls.
  explicit cNodeEnvironment(const char* name = nullptr);
  ~cNodeEnvironment() override;

  // The node part, camera, centre and active. Reading active back does
  // not capture: the map stays empty until the next activation.
  Util::cStream& serialize(Util::cStream& stream) override;
  // Drops the target into the texture; the next capture makes a new one.
  void invalidate(Renderer::cRenderer* renderer) override;
  uint32_t layerMask() const override { return kLayerMask; }
  // One item at kDistance while active.
  void render(cRenderContext* context, bool fullyInside) override;
  // The box of half-side kBoxHalf around the node.
  void draw(cRenderContext* context, tRenderItem* item, unsigned layerBit, int pass) override;

  // True: gathers the nodes to leave out and captures, inactive meanwhile
  // so that the box stays out of its own map. False: only stops drawing.
  // Observers are not told.
  void activeSet(bool active);
  bool active() const { return active_; }
  // Renders the six faces of the cube through the current view from the
  // centre's world position. Logs and renders nothing without a view with
  // a camera and a renderer, a centre, or a target into the texture.
  void capture();

  cRefPtr<cMaterial> material() const;
  void materialSet(const cRefPtr<cMaterial>& material);
  cRefPtr<cTexture> texture() const;
  void textureSet(const cRefPtr<cTexture>& texture);
  cRefPtr<cNodeCamera> camera() const;
  void cameraSet(const cRefPtr<cNodeCamera>& camera);
  cRefPtr<cNode> centre() const;
  void centreSet(const cRefPtr<cNode>& centre);
  cRefPtr<Renderer::cTarget> target() const { return target_; }

  // Further nodes to leave out of the capture.
  std::vector<cRefPtr<cNode>>& extraExcluded() { return extraExcluded_; }
  // The nodes the last activation left out.
  bool excluded(cNode* node) const { return excluded_.count(node) != 0; }
  cEnvironmentFilterMap* mapFilter() { return &mapFilter_; }
  cEnvironmentFilterScene* sceneFilter() { return &sceneFilter_; }

  // The six faces in capture order: the pass flags that select the face on
  // the target, and the camera's orientation.
  struct tFace {
    int passFlags;
    Base::cMatrix4<float> orientation;
  };
  static const std::vector<tFace>& faces();

  static Util::tAttributeTable attributeTable();

 private:
  void excludedGather();

  cRefPtr<cMaterial> material_;
  cRefPtr<cTexture> texture_;
  cRefPtr<cNodeCamera> camera_;
  cRefPtr<cNode> centre_;
  bool active_ = false;
  cRefPtr<Renderer::cTarget> target_;
  // Captures that found no target, for the log.
  uint64_t targetFailures_ = 0;
  std::vector<cRefPtr<cNode>> extraExcluded_;
  cEnvironmentFilterMap mapFilter_{this};
  cEnvironmentFilterScene sceneFilter_{this};
  std::set<cNode*> excluded_;
};

// The "sceneenvironment" command, made on first call (the application
// registers it with its other commands).
Util::cActionBuiltin* commandSceneEnvironment();

}  // namespace Tarnwick::Scene
