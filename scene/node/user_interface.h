// The user-interface skin: a picture laid over the whole rendered view.
//
// A skin is up to six pictures of one size (slot 3 is the base picture),
// a hit grid of the same size that gives, per pixel, the 1-based number of
// the region that owns it (0 for none), and the regions themselves. The
// node composes the shown picture from the base picture and the pictures
// the regions choose inside their own pixels, uploads it into a texture of
// power-of-two size and draws it as one quad over the target in the Front
// layer, through its own "UserInterface" material.
//
// The node comes only from scene and node files. Its record names the
// pictures, which are read through the file manager; the hit grid is
// stored run-length coded.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "scene/core/node.h"
#include "util/event/member_action.h"
#include "util/math/bounds.h"

namespace Tarnwick::Util {
class cImage;
}
namespace Tarnwick::Renderer {
class cTextureBuffer;
}

namespace Tarnwick::Scene {

class cMaterial;

// One region of a skin.
struct tUserInterfaceRegion {
  // The kind whose material is validated on restore.
  static constexpr int kKindValidated = 16;
  static constexpr int kKindDefault = 24;
  static constexpr int kKindMax = 25;

  tUserInterfaceRegion();

  // The kind (remapped, see kindToStream), the material reference, the two
  // texts and the rectangle.
  Util::cStream& serialize(Util::cStream& stream);

  // The kind numbers of the stream: 4 is written as 25 and 5..25 one lower.
  static int kindToStream(int kind);
  // The inverse; a stored number outside 0..25 reads as the default kind.
  static int kindFromStream(int stored);

  int kind = kKindDefault;
  cRefPtr<cMaterial> material;
  // Set once a kind-16 region's material has been validated.
  int32_t materialRestored = 0;
  std::string textA, textB;
  // Inclusive pixel rectangle inside the skin.
  Base::cBounds2<int> rect;
  // The picture slot shown inside the region.
  int pictureIndex = 3;
};

// The regions: a count, each region, the block end. Loading replaces the
// list with new regions.
Util::cStream& serializeRegions(Util::cStream& stream, std::vector<tUserInterfaceRegion>& regions);

// A grid of width x height ints, row-major, as maximal runs of equal
// values: a code byte (the length for 1..254; 255 followed by the length as
// an int), the value as an int; a code 0 ends the grid. A null grid writes
// the 0 alone and reads the runs away. Loading keeps to the grid: a run
// that reaches past the last cell ends the filling there (the later runs
// are read and dropped) and a value outside 0..valueMax is stored as 0.
Util::cStream& serializeRunLengthGrid(int32_t* grid, Util::cStream& stream, int width, int height,
                                      int valueMax = INT32_MAX);

class cNodeUserInterface : public cNode {
  TW_COMPONENT(cNodeUserInterface)

 public:
  static constexpr int kPictureSlots = 6;
  static constexpr int kBaseSlot = 3;
  // The largest skin a file may ask for: what the image loaders accept.
  static constexpr uint32_t kSideMax = 32768;
  static constexpr uint64_t kCellsMax = uint64_t(1) << 26;
  // Where pictures are searched for a name without its own extension.
  static constexpr const char* kPictureExtensions = "jpg,tga,bmp,dds,png,avi,mpg";
  // Half the side of the node's bounds, which hold everything.
  static constexpr float kExtent = 1e10f;
  // Creation flags of the texture: a rectangle texture, which the effect
  // addresses in texels; the picture fills its lower left corner.
  static constexpr int kTextureFlags = 0x81;

  explicit cNodeUserInterface(const char* name = nullptr);
  ~cNodeUserInterface() override;

  // The node part, then the skin: whether it is active, the regions, a
  // stored rectangle, the size, the six picture names, the hit grid. A
  // loaded active skin reads its pictures and composes before the grid.
  Util::cStream& serialize(Util::cStream& stream) override;
  // Creates the texture and binds it to the material.
  void restore(Renderer::cRenderer* renderer) override;
  // Drops the texture with the renderer that made it.
  void invalidate(Renderer::cRenderer* renderer) override;
  uint32_t layerMask() const override;
  void render(cRenderContext* context, bool fullyInside) override;
  void draw(cRenderContext* context, tRenderItem* item, unsigned layerBit, int pass) override;

  // Reads the picture file `name` into slot; false, leaving the slot as it
  // was, when it cannot be read or differs from the skin's size. A node
  // without a size (or whose only picture is this slot, without regions)
  // first takes the picture's size. A slot that holds the picture read
  // from `name` keeps it without reading again: true, nothing changes.
  bool pictureLoad(int slot, std::string& name);
  // A new size: frees the pictures, the grid, the regions and the texture.
  void resize(int width, int height);
  // The shown picture from the base picture and the regions' choices.
  void compose();
  // Region number n's cells of rect (clipped to the skin) from picture slot.
  void regionFill(int regionNumber, int slot, const Base::cBounds2<int>& rect);
  void textureDrop();
  // Listens to "Scene.UIChange"; no region acts on it.
  void uiChange();

  bool skinActive() const { return skinActive_; }
  const std::vector<tUserInterfaceRegion>& regions() const { return regions_; }
  const int32_t* hitGrid() const { return hitGrid_.get(); }
  const uint32_t* composed() const { return composed_.get(); }
  const uint32_t* picture(int slot) const { return pictures_[size_t(slot)].get(); }
  const std::string& pictureName(int slot) const { return pictureNames_[size_t(slot)]; }
  int picturesLoaded() const { return picturesLoaded_; }
  const Base::cBounds2<int>& dirty() const { return dirty_; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  int textureWidth() const { return textureWidth_; }
  int textureHeight() const { return textureHeight_; }
  const cRefPtr<Renderer::cTextureBuffer>& texture() const { return texture_; }
  const cRefPtr<cMaterial>& material() const { return material_; }

 private:
  struct tFree {
    void operator()(void* p) const { std::free(p); }
  };
  template <class T>
  using tCells = std::unique_ptr<T[], tFree>;
  // Zeroed cells of the skin's size; null (logged) when they cannot be had.
  template <class T>
  tCells<T> cellsAllocate() const;
  // The grid and the shown picture, cleared, and the image over it; false,
  // with nothing made, when they and the texture of their size pass the
  // read budget in force.
  bool skinAllocate();
  void skinFree();
  // Bounds that hold everything, marked changed.
  void overlayBoundsSet();

  bool skinActive_ = false;
  std::vector<tUserInterfaceRegion> regions_;
  tCells<int32_t> hitGrid_;
  tCells<uint32_t> composed_;
  Base::cBounds2<int> dirty_;
  cRefPtr<Renderer::cTextureBuffer> texture_;
  cRefPtr<cMaterial> material_;
  cRefPtr<Util::cImage> composedImage_;
  tCells<uint32_t> pictures_[kPictureSlots];
  // What the grid, the shown picture and the texture were charged, and
  // each picture.
  Util::cCharge skinCharge_;
  Util::cCharge pictureCharges_[kPictureSlots];
  std::string pictureNames_[kPictureSlots];
  // The name each held picture was read from.
  std::string pictureSources_[kPictureSlots];
  int picturesLoaded_ = 0;
  Base::cBounds2<int> storedRect_;
  uint32_t width_ = 0, height_ = 0;
  int textureWidth_ = 1, textureHeight_ = 1;
  Util::cAutoPtr<Util::cActionMemberVoid<cNodeUserInterface>> uiChangeAction_;
};

}  // namespace Tarnwick::Scene
