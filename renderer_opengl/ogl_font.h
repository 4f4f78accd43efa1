// The renderer's built-in bitmap font, which debug text is drawn with: a
// monospaced console face in one alpha atlas, constant data of the plug-in.
#pragma once

#include <cstdint>

namespace Tarnwick::Renderer_OpenGL {

// Where a character's pixels are in the atlas and how it moves the pen.
// Offsets are from the pen on the baseline, y up to the glyph's top row;
// (x, y) is the glyph's top-left corner in the atlas, rows counted down.
struct tGlyph {
  int reserved;
  int advance;
  int xOffset, yOffset;
  int width, height;
  int x, y;
};
static_assert(sizeof(tGlyph) == 8 * sizeof(int));

struct tFont {
  const char* name;
  int size;
  int bitmapWidth, bitmapHeight;
  const uint8_t* pixels;  // bitmapWidth x bitmapHeight alpha values, top row first
  int reserved[4];
  int lineHeight;
  int tabWidth;
  const tGlyph* glyphs;  // 256, by the character's unsigned byte value
};

// "Console": 8 pixels a character, 16 a line, tabs every 32. Codes below 32
// have no glyph and do not advance; of the others only the two spaces (32
// and 160) are blank.
extern const tFont consoleFont;

}  // namespace Tarnwick::Renderer_OpenGL
