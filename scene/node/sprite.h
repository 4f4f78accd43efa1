// Sprites: flat pictures that turn to face the camera about the vertical
// axis.
//
// A c2Dsprite is a table of bitmap textures shared by any number of sprite
// nodes: its rows are the frames of an animation, its columns the same frame
// seen from different horizontal directions (column 0 from +z, the columns
// going round toward +x). Each frame a cNodeRPC works out from which
// direction the camera sees it and how far its animation has run, picks the
// texture at that row and column, queues itself in the back-to-front layer
// and draws the picture on a quad turned to the camera. The animation runs
// with the node's animation time, or with the distance the node moves, so a
// walking figure steps in time with its motion.
#pragma once

#include <array>
#include <vector>

#include "scene/core/node.h"
#include "scene/material/texture.h"

namespace Tarnwick::Scene {

class cMaterial;
class cRenderContext;
struct tRenderItem;

class c2Dsprite : public cSceneComponent {
  TW_COMPONENT(c2Dsprite)

 public:
  using tRow = std::vector<cRefPtr<cTextureBitmap>>;

  // Joins the current scene's sprite registry.
  explicit c2Dsprite(const char* name = nullptr);
  ~c2Dsprite() override;

  // The scene-component part, the rows of textures, then aspect, cycle
  // rate and stride length. The chosen row and column are not streamed.
  Util::cStream& serialize(Util::cStream& stream) override;
  // Every texture of the table, then the sprite itself.
  void invalidate(Renderer::cRenderer* renderer) override;

  // Queues the node with the texture for the view angle (radians, [0, 2pi))
  // and the animation phase, in the "Billboard" material or, blending, the
  // "BlendBillboard" one. Nothing is queued when no texture can be chosen.
  void renderQueue(cRenderContext* context, cNode* node, float angle, float phase,
                   const Base::cMatrix4<float>& matrix, bool blend);
  // Binds the texture for the same angle and phase to the item's material
  // and draws the quad from -1 to 1 through the matrix.
  void draw(cRenderContext* context, tRenderItem* item, float angle, float phase,
            const Base::cMatrix4<float>& matrix, bool blend, int pass);

  // Width of the quad relative to its height.
  float aspect() const { return aspect_; }
  void aspectSet(float aspect) { aspect_ = aspect; }
  // Distance walked per animation cycle, in quad half-widths; 0 runs the
  // animation by time.
  float strideLength() const { return strideLength_; }
  void strideLengthSet(float length) { strideLength_ = length; }
  // Animation cycles per millisecond when running by time.
  float cycleRate() const { return cycleRate_; }
  void cycleRateSet(float rate) { cycleRate_ = rate; }
  // Row = frame, column = view direction; the first row gives the number
  // of columns.
  const std::vector<tRow>& frames() const { return frames_; }
  void framesSet(std::vector<tRow> frames) { frames_ = std::move(frames); }
  // What the latest queue or draw chose; -1 before any.
  int frameRow() const { return frameRow_; }
  int frameColumn() const { return frameColumn_; }

 private:
  // The texture for the angle and phase, its row and column remembered;
  // null for an empty table or a row too short for the column.
  cTextureBitmap* textureChoose(float angle, float phase);

  float aspect_ = 1.0f;
  float strideLength_ = 0.0f;
  float cycleRate_ = 0.0f;
  std::vector<tRow> frames_;
  int frameRow_ = -1;
  int frameColumn_ = -1;
};

// A sprite placed in the scene.
class cNodeRPC : public cNode {
  TW_COMPONENT(cNodeRPC)

 public:
  enum : int { eAttrSprite, eAttrOldPos, eAttrAnimPos, eAttrSize, eAttrBillboard, eAttrBlend, eAttrAnimOffset };
  // The back-to-front layer.
  static constexpr uint32_t kLayerMask = 64;

  // Enabled; no sprite.
  explicit cNodeRPC(const char* name = nullptr);
  ~cNodeRPC() override;

  // The node part, the sprite, size, billboard, blend, the draw argument,
  // the phase and the phase offset. The previous position is not streamed.
  Util::cStream& serialize(Util::cStream& stream) override;
  uint32_t layerMask() const override;
  // The node's own world transform, then the animation phase: by time, or
  // by the distance moved since the last update when the sprite has a
  // stride; only the fractional part is kept (toward zero).
  void worldTransformUpdate(Base::tTime previous) override;
  // The view angle from the pass camera, the camera-facing matrix, and the
  // sprite's queueing.
  void render(cRenderContext* context, bool fullyInside) override;
  void draw(cRenderContext* context, tRenderItem* item, unsigned layerBit, int pass) override;

  cRefPtr<c2Dsprite> sprite() const { return sprite_; }
  void spriteSet(const cRefPtr<c2Dsprite>& sprite);
  Base::cVector3<float> oldPos() const { return oldPos_; }
  void oldPosSet(const Base::cVector3<float>& position);
  float animPos() const { return animPos_; }
  void animPosSet(float phase);
  // Half the height of the quad in world units.
  float size() const { return size_; }
  void sizeSet(float size);
  // Always the first view column.
  bool billboard() const { return billboard_; }
  void billboardSet(bool billboard);
  // Drawn with the "BlendBillboard" material.
  bool blend() const { return blend_; }
  void blendSet(bool blend);
  float animOffset() const { return animOffset_; }
  void animOffsetSet(float offset);
  // Streamed with the node and used by nothing.
  uint32_t drawArgument() const { return drawArgument_; }

  // What the latest render computed.
  const Base::cMatrix4<float>& billboardMatrix() const { return billboardMatrix_; }
  float viewAngle() const { return viewAngle_; }

  static Util::tAttributeTable attributeTable();

 private:
  cRefPtr<c2Dsprite> sprite_;
  Base::cVector3<float> oldPos_{0, 0, 0};
  float animPos_ = 0.0f;
  float size_ = 1.0f;
  bool billboard_ = false;
  bool blend_ = false;
  uint32_t drawArgument_ = 0xFFFFFFFFu;
  float animOffset_ = 0.0f;
  Base::cMatrix4<float> billboardMatrix_;
  float viewAngle_ = 0.0f;
};

// The process's two sprite materials, "Billboard" and "BlendBillboard",
// built on the first call made while a scene is current and kept for the
// life of the process. They drop their effects on "Renderer.Invalidate",
// so that no effect outlives the renderer that made it.
const std::array<cRefPtr<cMaterial>, 2>& spriteMaterials();

}  // namespace Tarnwick::Scene
