// A texture that shows a text in a box: the label text of the viewer. The
// text is word-wrapped at the label width and drawn in a fixed 20-pixel
// Arial into a grey box with a one-pixel outline; everything outside the
// box is transparent.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

#include "scene/material/texture.h"

namespace Tarnwick::Platform {
class cFont;
}
namespace Tarnwick::Util {
class cImageMemory;
}

namespace Tarnwick::Scene {

class cTextureText : public cTexture {
  TW_COMPONENT(cTextureText)

 public:
  // Attribute numbers within the "Text" description.
  enum : int { eAttrLabelWidth, eAttrLabelHeight, eAttrText, eAttrFace, eAttrSize };

  // The largest side of a text texture: the largest texture that every
  // renderer takes (the renderer interface tells no larger one).
  static constexpr unsigned kSideMax = 4096;
  // The texture side for a label side: the next power of two, at most
  // kSideMax.
  static unsigned sideOf(unsigned labelSide);

  // As made by name: the default label, no pixel format yet.
  explicit cTextureText(const char* name = nullptr);
  // A label of the given size: a B8G8R8A8 texture of the next powers of two.
  cTextureText(const char* name, unsigned labelWidth, unsigned labelHeight, const char* face, unsigned size);
  ~cTextureText() override;

  // The texture part, then text, face, size, and the width and height a
  // second time; loading then makes the size powers of two again. The label
  // size is not saved.
  Util::cStream& serialize(Util::cStream& stream) override;
  // The base restore; with a buffer, the text is set to itself (telling its
  // observers) and drawn.
  void restore(Renderer::cRenderer* renderer) override;

  // Draws the text and fills the buffer with it, when there is one.
  void refresh();
  // Draws the text into the drawing surface of the texture's size and
  // returns that surface's image (rows from the bottom of the picture up);
  // null while the texture has no size. Text textures of one size share a
  // surface, which goes when the last of them goes or changes its size.
  cRefPtr<Util::cImage> draw();
  // How many drawing surfaces there are, one per size in use.
  static size_t drawingSurfaceCount();

  unsigned labelWidth() const { return labelWidth_; }
  // Changes the wrapping width of the next drawing; draws nothing itself.
  void labelWidthSet(unsigned width);
  unsigned labelHeight() const { return labelHeight_; }
  void labelHeightSet(unsigned height);
  const std::string& text() const { return text_; }
  void textSet(const std::string& text);
  // The face and size are kept and saved; the drawing always uses its fixed
  // font.
  const std::string& face() const { return face_; }
  void faceSet(const std::string& face);
  unsigned size() const { return size_; }
  void sizeSet(unsigned size);

  static Util::tAttributeTable attributeTable();

 protected:
  // The drawing surface of the texture's size.
  uint64_t bytesBeside() const override;

 private:
  unsigned labelWidth_ = 200;
  unsigned labelHeight_ = 64;
  std::string text_;
  std::string face_ = "Arial";
  unsigned size_ = 10;
  // The surface of the size drawn last, which this texture holds.
  Util::cImageMemory* surfaceAcquire();
  void surfaceRelease();

  // Opened on the first drawing; absent when no face could be opened.
  std::unique_ptr<Platform::cFont> font_;
  bool fontTried_ = false;
  Util::cImageMemory* surface_ = nullptr;
  std::pair<unsigned, unsigned> surfaceKey_;
};

}  // namespace Tarnwick::Scene
