// Fonts for label text: a face found by family name, drawn antialiased into
// 32-bit pixel buffers, the way a graphics device interface draws text into a
// device-independent bitmap.
//
// Text is UTF-8; a text that is not valid UTF-8 is read as Windows code page
// 1252, the encoding older scene files hold. Lines break at line feeds and,
// where a word would pass the right edge, before that word; a word wider
// than the whole width stays on one line and widens the measure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Tarnwick::Platform {

struct tFontColour {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
};

// A rectangle in pixels; right and bottom are exclusive.
struct tFontRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// Pixels of 4 bytes in blue, green, red, alpha order. Row y of the picture
// (0 at the top) starts at pixels + y * stride, or, for a bottom-up buffer,
// at pixels + (height - 1 - y) * stride.
struct tFontSurface {
  uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  size_t stride = 0;
  bool bottomUp = false;
};

class cFont {
 public:
  // The face that fontconfig matches best for family and weight (100 to 900,
  // 400 regular, 700 bold), scaled so that a line (ascent plus descent) is
  // pixelHeight pixels tall. Null, with the reason in `error`, when no face
  // can be loaded.
  static std::unique_ptr<cFont> open(const char* family, int pixelHeight, int weight,
                                     std::string* error = nullptr);

  ~cFont();
  cFont(const cFont&) = delete;
  cFont& operator=(const cFont&) = delete;

  // The family and file of the face that was matched.
  const std::string& family() const { return family_; }
  const std::string& file() const { return file_; }
  int lineHeight() const { return lineHeight_; }

  // The rectangle that text needs when wrapped at `width` pixels, placed at
  // (0, 0): the width of the widest line and the height of all lines.
  tFontRect measure(const char* text, int width) const;

  // Draws text wrapped at the rectangle's width, lines left-aligned from its
  // top-left corner, in colour over whatever the surface holds (transparent
  // background). Pixels are written only inside both the rectangle and the
  // surface; the alpha bytes are left as they are.
  void draw(const tFontSurface& surface, const tFontRect& rect, const char* text, tFontColour colour) const;

 private:
  struct cState;
  explicit cFont(std::unique_ptr<cState> state);

  std::unique_ptr<cState> state_;
  std::string family_;
  std::string file_;
  int lineHeight_ = 0;
};

// Fills a rectangle with the brush colour and draws its one-pixel outline
// (the outermost rows and columns) in the pen colour, clipped to the
// surface; the alpha bytes are left as they are.
void fontRectangleDraw(const tFontSurface& surface, const tFontRect& rect, tFontColour pen, tFontColour brush);

// The code points of text: UTF-8 when the whole text is valid UTF-8, else
// each byte read as Windows code page 1252.
std::u32string fontTextDecode(const char* text);

}  // namespace Tarnwick::Platform
