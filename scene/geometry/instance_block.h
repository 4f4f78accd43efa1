// Instance blocks: a region that a mesh is repeated over, with the random
// placement each copy draws when the mesh builds its renderer buffers.
//
// The block carries what the expansion reads: the box to fill, the grid
// counts, the transform of the whole block and the ranges of the random
// translation, rotation and scale. Each setting is an attribute; a setter
// tells the block's observers of its attribute number (its place in the
// list below).
#pragma once

#include <random>

#include "scene/core/scene_component.h"
#include "util/math/bounds.h"
#include "util/math/matrix.h"
#include "util/math/vector.h"

namespace Tarnwick::Scene {

// X(type, member stem, default): the block's settings in attribute order.
// The random range and the range are kept and stored for the tools that
// set them; the expansion does not read them.
#define TW_INSTANCE_BLOCK_FIELDS(X)                                       \
  X(Base::cBounds3<float>, Bounding, Base::cBounds3<float>())             \
  X(Base::cMatrix4<float>, Transform, Base::cMatrix4<float>())            \
  X(Base::cVector3<float>, TranslateMin, Base::cVector3<float>(0, 0, 0))  \
  X(Base::cVector3<float>, TranslateMax, Base::cVector3<float>(0, 0, 0))  \
  X(Base::cVector3<float>, RotateMin, Base::cVector3<float>(0, 0, 0))     \
  X(Base::cVector3<float>, RotateMax, Base::cVector3<float>(0, 0, 0))     \
  X(Base::cVector3<float>, ScaleMin, Base::cVector3<float>(0, 0, 0))      \
  X(Base::cVector3<float>, ScaleMax, Base::cVector3<float>(0, 0, 0))      \
  X(bool, FixedCount, false)                                              \
  X(bool, RandomRange, false)                                             \
  X(int32_t, Range, 0)                                                    \
  X(Base::cVector3<int>, Objects, Base::cVector3<int>(0, 0, 0))

class cInstanceBlock : public cSceneComponent {
  TW_COMPONENT(cInstanceBlock)

 public:
  enum : int {
#define TW_INSTANCE_BLOCK_ATTRIBUTE(T, stem, initial) eAttr##stem,
    TW_INSTANCE_BLOCK_FIELDS(TW_INSTANCE_BLOCK_ATTRIBUTE)
#undef TW_INSTANCE_BLOCK_ATTRIBUTE
  };

  explicit cInstanceBlock(const char* name = nullptr);
  ~cInstanceBlock() override;

  // The scene-component part, then every setting in attribute order.
  Util::cStream& serialize(Util::cStream& stream) override;

#define TW_INSTANCE_BLOCK_ACCESS(T, stem, initial)    \
  const T& m##stem() const { return m##stem##_; }      \
  void m##stem##Set(const T& value) {                  \
    m##stem##_ = value;                                \
    notify(&description_, eAttr##stem);                \
  }
  TW_INSTANCE_BLOCK_FIELDS(TW_INSTANCE_BLOCK_ACCESS)
#undef TW_INSTANCE_BLOCK_ACCESS

  // A vector between the minimum and the maximum of each range, drawing
  // one number of the placement generator per axis, x first.
  Base::cVector3<float> randomTranslate() const;
  Base::cVector3<float> randomRotate() const;
  Base::cVector3<float> randomScale() const;

  static Util::tAttributeTable attributeTable();

 private:
#define TW_INSTANCE_BLOCK_MEMBER(T, stem, initial) T m##stem##_ = initial;
  TW_INSTANCE_BLOCK_FIELDS(TW_INSTANCE_BLOCK_MEMBER)
#undef TW_INSTANCE_BLOCK_MEMBER
};

// The process's one generator of copy placements. A mesh seeds it before
// it expands its blocks, so the same blocks always give the same copies. The
// engine owns it, rather than the C library's generator, whose sequence and
// width differ from one platform to the next.
std::mt19937& instancePlacementRandom();

}  // namespace Tarnwick::Scene
