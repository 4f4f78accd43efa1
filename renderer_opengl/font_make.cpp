// Makes the renderer's built-in console font at build time: renders codes 32
// to 255 (as Latin-1) of a monospaced face with FreeType into a 128 x 256
// alpha atlas of 16 x 16 cells of 8 x 16 pixels (code c in the cell at column
// c % 16, row c / 16) and writes the atlas and the 256 glyph records as C++
// initialisers.
//
//   font_make FACE.ttf OUTPUT.inc
//
// The face is set to the largest pixel size at which every glyph fits its
// cell on one baseline; codes the face lacks get its missing-glyph box.
// Glyph records are {reserved, advance, x offset, y offset, width, height,
// x, y}: offsets from the pen (y up to the glyph's top row), the glyph's
// top-left corner in the atlas. Fails, writing nothing, when the face cannot
// fill the cells or leaves a glyph other than the two spaces blank.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kCellWidth = 8, kCellHeight = 16, kColumns = 16;
constexpr int kAtlasWidth = kCellWidth * kColumns, kAtlasHeight = kCellHeight * 256 / kColumns;
constexpr int kFirst = 32, kCodes = 256;

struct tGlyph {
  int advance = 0, xOffset = 0, yOffset = 0, width = 0, height = 0, x = 0, y = 0;
};

// Renders the face's glyph of `code` (its missing-glyph box when it has
// none) into face->glyph.
bool render(FT_Face face, int code) {
  return FT_Load_Glyph(face, FT_Get_Char_Index(face, FT_ULong(code)), FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) == 0 &&
         face->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY;
}

// The rows above and below the baseline that the glyphs need at the face's
// current size; false when one does not fit the cell's width.
bool extent(FT_Face face, int& above, int& below) {
  above = below = 0;
  for (int code = kFirst; code < kCodes; ++code) {
    if (!render(face, code)) return false;
    const FT_GlyphSlot g = face->glyph;
    if (g->advance.x > kCellWidth * 64) return false;
    if (!g->bitmap.width || !g->bitmap.rows) continue;
    if (g->bitmap_left < 0 || g->bitmap_left + int(g->bitmap.width) > kCellWidth) return false;
    above = std::max(above, g->bitmap_top);
    below = std::max(below, int(g->bitmap.rows) - g->bitmap_top);
  }
  return above + below <= kCellHeight;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: font_make FACE.ttf OUTPUT.inc\n");
    return 2;
  }
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) || FT_New_Face(library, argv[1], 0, &face)) {
    std::fprintf(stderr, "font_make: cannot open %s\n", argv[1]);
    return 1;
  }
  int size = 2 * kCellHeight, above = 0, below = 0;
  for (; size > 4; --size)
    if (!FT_Set_Pixel_Sizes(face, 0, FT_UInt(size)) && extent(face, above, below)) break;
  if (size <= 4) {
    std::fprintf(stderr, "font_make: %s does not fit cells of %d x %d pixels\n", argv[1], kCellWidth, kCellHeight);
    return 1;
  }
  // The spare rows split above and below the glyphs.
  const int baseline = above + (kCellHeight - above - below) / 2;

  std::vector<unsigned char> atlas(size_t(kAtlasWidth) * kAtlasHeight, 0);
  std::vector<tGlyph> glyphs(kCodes);
  std::string blank;
  for (int code = kFirst; code < kCodes; ++code) {
    tGlyph& glyph = glyphs[size_t(code)];
    glyph.advance = kCellWidth;
    render(face, code);
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    const int cellX = code % kColumns * kCellWidth, cellY = code / kColumns * kCellHeight;
    glyph.x = cellX;
    glyph.y = cellY;
    bool ink = false;
    for (unsigned row = 0; row < bitmap.rows; ++row)
      for (unsigned column = 0; column < bitmap.width; ++column) ink |= bitmap.buffer[row * unsigned(bitmap.pitch) + column] != 0;
    if (!ink) {
      blank += " " + std::to_string(code);
      continue;
    }
    glyph.xOffset = face->glyph->bitmap_left;
    glyph.yOffset = face->glyph->bitmap_top;
    glyph.width = int(bitmap.width);
    glyph.height = int(bitmap.rows);
    glyph.x = cellX + glyph.xOffset;
    glyph.y = cellY + baseline - glyph.yOffset;
    for (int row = 0; row < glyph.height; ++row)
      for (int column = 0; column < glyph.width; ++column)
        atlas[size_t(glyph.y + row) * kAtlasWidth + size_t(glyph.x + column)] =
            bitmap.buffer[row * bitmap.pitch + column];
  }
  const std::string face_name = std::string(face->family_name ? face->family_name : "?") + " " +
                                (face->style_name ? face->style_name : "");
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  if (blank != " 32 160") {
    std::fprintf(stderr, "font_make: blank glyphs%s, where only 32 and 160 may be\n", blank.c_str());
    return 1;
  }

  const std::string temporary = std::string(argv[2]) + ".part";
  {
    std::ofstream out(temporary);
    out << "// " << face_name << " at " << size << " pixels, baseline " << baseline
        << " rows below each cell's top; made by font_make.\n";
    out << "const uint8_t kConsolePixels[" << kAtlasWidth << " * " << kAtlasHeight << "] = {\n";
    for (int y = 0; y < kAtlasHeight; ++y) {
      for (int x = 0; x < kAtlasWidth; ++x) {
        out << (x % 16 == 0 ? "  " : "") << int(atlas[size_t(y) * kAtlasWidth + size_t(x)]) << ",";
        out << (x % 16 == 15 ? "\n" : "");
      }
    }
    out << "};\n";
    out << "const tGlyph kConsoleGlyphs[" << kCodes << "] = {\n";
    for (int code = 0; code < kCodes; ++code) {
      const tGlyph& g = glyphs[size_t(code)];
      out << "  {0, " << g.advance << ", " << g.xOffset << ", " << g.yOffset << ", " << g.width << ", " << g.height
          << ", " << g.x << ", " << g.y << "},\n";
    }
    out << "};\n";
    if (!out) {
      std::fprintf(stderr, "font_make: cannot write %s\n", temporary.c_str());
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), argv[2])) {
    std::fprintf(stderr, "font_make: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
