/*
 * Draws camera-facing pictures chosen by view direction and animation phase. A node's transform
 * update advances the phase. Its render then works out the view angle and the matrix and hands
 * both to the shared sprite, which picks a texture and queues the node; the later draw picks again
 * from the values the node kept. Because many nodes share one sprite and all sprites share two
 * materials, the angle, phase and matrix live in the node, and each draw rebinds its own picture.
 * The materials are built lazily, once, and follow the renderer's invalidate and restore events.
 */
#include "scene/node/sprite.h"

#include <cmath>

#include "scene/core/notifying_setter.h"
#include "scene/core/scene.h"
#include "scene/material/material.h"
#include "scene/material/material_features.h"
#include "scene/render/camera.h"
#include "scene/render/render_context.h"
#include "util/event/member_action.h"
#include "util/object/attribute_create.h"
#include "util/renderer/renderer.h"
#include "util/stream/stream.h"

namespace Tarnwick::Scene {

using namespace Util;
using Base::cMatrix4;
using Base::cVector3;

namespace {

// One full turn, used at both ends: render adds it to negative angles and textureChoose divides by
// it, so both must work with the same value.
constexpr float kTwoPi = 6.283185f;

}  // namespace

// ---------------------------------------------------------------------------
// c2Dsprite

cComponentDescription c2Dsprite::description_("2Dsprite", &cSceneComponent::description_,
                                              &createInstance<c2Dsprite>, nullptr);

// The registry is given the bare pointer, so the destructor has to take it out again.
c2Dsprite::c2Dsprite(const char* name) : cSceneComponent(name) {
  if (cScene* joined = scene()) joined->spriteAdd(this);
}

c2Dsprite::~c2Dsprite() {
  if (cScene* joined = scene()) joined->spriteRemove(this);
}

// Loading and saving must visit the same items in the same order: row count, then for each row its
// column count, its textures and a block end, then the end of the whole table. Rows may differ in
// length.
cStream& c2Dsprite::serialize(cStream& stream) {
  cSceneComponent::serialize(stream);
  if (stream.isLoading()) {
    // A load replaces the table instead of adding to it.
    frames_.clear();
    const int rows = stream.countRead();
    // The counts come from the file: rows grow as their textures arrive.
    for (int r = 0; r < rows; ++r) {
      // The reference stays valid through the inner loop, because frames_ grows again only at the
      // next row.
      tRow& row = frames_.emplace_back();
      const int columns = stream.countRead();
      for (int c = 0; c < columns; ++c) serializeRef(stream, row.emplace_back());
      stream.blockEnd();
    }
  } else {
    stream.countWrite(int(frames_.size()));
    for (tRow& row : frames_) {
      stream.countWrite(int(row.size()));
      for (cRefPtr<cTextureBitmap>& texture : row) serializeRef(stream, texture);
      stream.blockEnd();
    }
  }
  stream.blockEnd();
  return stream.serialize(aspect_).serialize(cycleRate_).serialize(strideLength_);
}

void c2Dsprite::invalidate(Renderer::cRenderer* renderer) {
  for (const tRow& row : frames_)
    for (const cRefPtr<cTextureBitmap>& texture : row)
      if (texture) texture->invalidate(renderer);
  cSceneComponent::invalidate(renderer);
}

// Maps the angle to a column and the phase to a row. With 8 columns and 4 rows, angle 2.0 gives 8
// * 2.0 / 6.283 = 2.55, so column 2, and phase 0.6 gives 2.4, so row 2. Both renderQueue and draw
// call it, so for the same arguments and table they settle on the same picture.
cTextureBitmap* c2Dsprite::textureChoose(float angle, float phase) {
  if (frames_.empty() || frames_.front().empty()) return nullptr;
  const size_t columns = frames_.front().size(), rows = frames_.size();
  // Both indices are clamped before they become integers: a NaN or a
  // negative angle takes column 0, a phase out of [0, 1) the last row.
  const double column = std::floor(double(columns) * double(angle) / double(kTwoPi));
  // An angle of exactly one full turn would give an index equal to the column count; it takes the
  // last column instead.
  const size_t c = column >= 0 ? (column < double(columns) ? size_t(column) : columns - 1) : 0;
  const double row = std::trunc(double(phase) * double(rows));
  // Truncation goes toward zero, so a slightly negative phase still lands in row 0: with 4 rows,
  // -0.1 becomes -0.4 and row 0, while -0.6 becomes -2 and the last row. A NaN fails both
  // comparisons and takes the last row too.
  const size_t r = row >= 0 && row < double(rows) ? size_t(row) : rows - 1;
  frameRow_ = int(r);
  frameColumn_ = int(c);
  // The columns are counted in the first row only: a shorter row has no
  // picture for this direction.
  return c < frames_[r].size() ? frames_[r][c].get() : nullptr;
}

void c2Dsprite::renderQueue(cRenderContext* context, cNode* node, float angle, float phase,
                            const cMatrix4<float>& matrix, bool blend) {
  cTextureBitmap* texture = textureChoose(angle, phase);
  // The index follows the order in which cSpriteMaterials fills its array: 0 plain, 1 blending.
  // The entry is null as long as no scene has been current, and then nothing is queued.
  cMaterial* material = spriteMaterials()[blend ? 1 : 0].get();
  if (!texture || !material) return;
  Renderer::cRenderer* renderer = context->renderer();
  texture->validate(renderer);
  // The material is shared by all sprites, so the first one queued after its effect was dropped
  // makes it again for the rest.
  if (!material->effect()) material->validate(renderer);
  // The translation row of the matrix, that is the node's world position, is passed as the item's
  // place.
  context->itemAdd(material, cVector3<float>(matrix[3][0], matrix[3][1], matrix[3][2]), node, 0);
}

void c2Dsprite::draw(cRenderContext* context, tRenderItem* item, float angle, float phase,
                     const cMatrix4<float>& matrix, bool blend, int pass) {
  // Chosen afresh, not remembered from the queueing: other nodes with the same sprite may have
  // chosen another row and column since.
  cTextureBitmap* texture = textureChoose(angle, phase);
  Renderer::cRenderer* renderer = context->renderer();
  if (!texture || !item || !item->material || !renderer) return;
  cMaterial* material = item->material;
  // Holds a reference to the texture while it is handed to the parameters, of which the blending
  // material takes two.
  const cRefPtr<cRefCount> picture(texture);
  const auto bind = [&](const char* name) {
    cRefPtr<cParameterValueBase> value = material->parameterFind(name);
    if (!value) return;
    value->set(picture);
    // Sprites share their material, whose values the pass applied for the
    // first of them: each hands its own picture to the effect.
    if (material->effect()) value->apply(renderer, material->effect());
  };
  if (blend) {
    bind("BillBoardA");
    bind("BillBoardB");
  } else {
    bind("billBoard");
  }
  renderer->worldSet(matrix, 0);
  renderer->boxDraw(Base::cBounds3<float>(cVector3<float>(-1, -1, -1), cVector3<float>(1, 1, 1)), pass);
}

// ---------------------------------------------------------------------------
// cNodeRPC

tAttributeTable cNodeRPC::attributeTable() {
  // Built on the first call and kept. The entries stand in the order of the eAttr enum, whose
  // numbers the notifying setters pass along.
  static const cAttributeTable table{
      attributeDescriptionCreate("sprite", &cNodeRPC::sprite, &cNodeRPC::spriteSet),
      attributeDescriptionCreate<1>("oldPos", &cNodeRPC::oldPos, &cNodeRPC::oldPosSet),
      attributeDescriptionCreate<1>("animPos", &cNodeRPC::animPos, &cNodeRPC::animPosSet),
      attributeDescriptionCreate<1>("size", &cNodeRPC::size, &cNodeRPC::sizeSet),
      attributeDescriptionCreate<1>("billboard", &cNodeRPC::billboard, &cNodeRPC::billboardSet),
      attributeDescriptionCreate<1>("blend", &cNodeRPC::blend, &cNodeRPC::blendSet),
      attributeDescriptionCreate<1>("animOffset", &cNodeRPC::animOffset, &cNodeRPC::animOffsetSet),
  };
  return table.entries();
}

cComponentDescription cNodeRPC::description_("RPC", &cNode::description_, &createInstance<cNodeRPC>,
                                             &cNodeRPC::attributeTable, 1);

cNodeRPC::cNodeRPC(const char* name) : cNode(name) { enabledSet(true); }

cNodeRPC::~cNodeRPC() = default;

// The order of these calls is the stream layout for loading and saving alike, so a field moved
// here makes existing data unreadable.
cStream& cNodeRPC::serialize(cStream& stream) {
  cNode::serialize(stream);
  serializeRef(stream, sprite_);
  stream.serialize(size_).serialize(billboard_).serialize(blend_).serialize(drawArgument_);
  return stream.serialize(animPos_).serialize(animOffset_);
}

uint32_t cNodeRPC::layerMask() const { return kLayerMask; }

// By time the phase is computed anew at each update, so a value set from outside is overwritten:
// 1500 ms at rate 0.001 with offset 0.25 gives 1.75, kept as 0.75. By distance it accumulates from
// the phase already there, and the offset plays no part.
void cNodeRPC::worldTransformUpdate(Base::tTime previous) {
  // Has to come first: the distance below is measured from the world position this update
  // produces.
  cNode::worldTransformUpdate(previous);
  if (!sprite_) return;
  const float stride = sprite_->strideLength() * size_;
  if (stride == 0.0f) {
    // Times count as signed milliseconds.
    animPos_ = float(double(int32_t(animationTime().v)) * double(sprite_->cycleRate()) + double(animOffset_));
  } else {
    const cVector3<float> position = worldPosition();
    const cVector3<float> moved = position - oldPos_;
    oldPos_ = position;
    // Aspect times size is the half-width of the quad, so the divisor is the stride length in
    // world units. With aspect 0.5, size 1 and stride length 4, a move of 3 adds 3 / 2 = 1.5
    // cycles, and from phase 0 leaves 0.5. Movement in any direction, height included, adds to the
    // phase.
    animPos_ += std::sqrt(moved.x * moved.x + moved.y * moved.y + moved.z * moved.z) / (sprite_->aspect() * stride);
  }
  // The fractional part toward zero: a negative phase stays negative.
  animPos_ = std::fmod(animPos_, 1.0f);
}

void cNodeRPC::render(cRenderContext* context, bool) {
  cNodeCamera* camera = context ? context->camera() : nullptr;
  if (!sprite_ || !camera) return;
  // Only x and z enter the direction, so the quad stays upright however high the camera is.
  const cVector3<float> n = worldPosition(), c = camera->worldPosition();
  const float dx = n.x - c.x, dz = n.z - c.z;
  const float h = std::sqrt(dx * dx + dz * dz);
  // Straight above or below the camera there is no direction to face: the
  // quad faces +z.
  const float a = h > 0.0f ? dx / h : 0.0f;
  const float b = h > 0.0f ? dz / h : 1.0f;
  if (billboard_) {
    viewAngle_ = 0.0f;
  } else {
    // The angle is that of the direction from the camera to the node, measured from +z toward +x.
    // With the camera at the origin and the node at (3, 0, 4), a is 0.6, b is 0.8 and the angle
    // about 0.64.
    viewAngle_ = std::atan2(a, b);
    if (viewAngle_ < 0.0f) viewAngle_ += kTwoPi;
  }
  const float m = sprite_->aspect() * size_;
  // The first row is the quad's width axis, at right angles to the view direction (a, b): for a =
  // 0.6 and b = 0.8 it is (0.8m, 0, -0.6m). The last row places the quad at the node.
  billboardMatrix_ = cMatrix4<float>(b * m, 0, -a * m, 0,  //
                                     0, size_, 0, 0,       //
                                     0, 0, size_, 0,       //
                                     n.x, n.y, n.z, 1);
  sprite_->renderQueue(context, this, viewAngle_, animPos_, billboardMatrix_, blend_);
}

void cNodeRPC::draw(cRenderContext* context, tRenderItem* item, unsigned, int pass) {
  // Relies on the angle and matrix the latest render left in the node, so render has to come
  // before it. The sprite is tested again since it can be unset between the two.
  if (sprite_) sprite_->draw(context, item, viewAngle_, animPos_, billboardMatrix_, blend_, pass);
}

TW_NOTIFYING_SETTER(cNodeRPC, spriteSet, const cRefPtr<c2Dsprite>&, sprite_, eAttrSprite)
TW_NOTIFYING_SETTER(cNodeRPC, oldPosSet, const cVector3<float>&, oldPos_, eAttrOldPos)
TW_NOTIFYING_SETTER(cNodeRPC, animPosSet, float, animPos_, eAttrAnimPos)
TW_NOTIFYING_SETTER(cNodeRPC, sizeSet, float, size_, eAttrSize)
TW_NOTIFYING_SETTER(cNodeRPC, billboardSet, bool, billboard_, eAttrBillboard)
TW_NOTIFYING_SETTER(cNodeRPC, blendSet, bool, blend_, eAttrBlend)
TW_NOTIFYING_SETTER(cNodeRPC, animOffsetSet, float, animOffset_, eAttrAnimOffset)

// ---------------------------------------------------------------------------
// The sprite materials

namespace {

// Owns the two shared materials and the actions that keep their effects in step with the renderer.
class cSpriteMaterials {
 public:
  cSpriteMaterials() {
    materials_[0] = build("Billboard", &makeBillboardColour);
    materials_[1] = build("BlendBillboard", &makeBlendBillboardColour);
    // The actions come after the materials are built, as the handlers call each material without
    // testing for null.
    invalidate_.reset(new cActionMember<cSpriteMaterials>(Renderer::kEventRendererInvalidate, this,
                                                          &cSpriteMaterials::rendererInvalidate));
    restore_.reset(new cActionMember<cSpriteMaterials>(Renderer::kEventRendererRestore, this,
                                                       &cSpriteMaterials::rendererRestore));
  }

  const std::array<cRefPtr<cMaterial>, 2>& materials() const { return materials_; }

 private:
  // Both materials share the vertex part, the position multiplied by the WorldViewProjection
  // parameter; only the colour function differs. The effect is left for a later validate, once a
  // renderer is at hand.
  static cRefPtr<cMaterial> build(const char* name, tShade (*colour)(const cRefPtr<cComponent>&)) {
    cRefPtr<cMaterial> material(new cMaterial(name));
    if (cScene* current = cScene::current()) current->materialAdd(material.get());
    const cRefPtr<cComponent> owner(material.get());
    tShade position = makeMmul(makeParamMatrix4f(owner, "WorldViewProjection", cMatrix4<float>()),
                               makeStream(Renderer::kVertexPosition));
    material->shaderSet(shadeRootMake(position, colour(owner)));
    material->invalidate(nullptr);
    return material;
  }

  // Any renderer going away takes the effects with it, whichever scene is
  // current: the materials outlive every scene.
  void rendererInvalidate(cRefPtr<cContext>&, cEvent*) {
    for (const cRefPtr<cMaterial>& material : materials_) material->invalidate(nullptr);
  }
  void rendererRestore(cRefPtr<cContext>& context, cEvent*) {
    if (Renderer::cRenderer* renderer = rendererOfEvent(context))
      for (const cRefPtr<cMaterial>& material : materials_) material->validate(renderer);
  }

  std::array<cRefPtr<cMaterial>, 2> materials_;
  cAutoPtr<cActionMember<cSpriteMaterials>> invalidate_;
  cAutoPtr<cActionMember<cSpriteMaterials>> restore_;
};

}  // namespace

const std::array<cRefPtr<cMaterial>, 2>& spriteMaterials() {
  // Made once, while a scene is current (the shade nodes need its factory),
  // and never destroyed: nodes of any later scene draw with them.
  static cSpriteMaterials* made = nullptr;
  // Two null references, returned until a scene is current. The outcome is not remembered, so a
  // later call tries again.
  static const std::array<cRefPtr<cMaterial>, 2> none;
  if (!made && cScene::current()) made = new cSpriteMaterials;
  return made ? made->materials() : none;
}

}  // namespace Tarnwick::Scene
