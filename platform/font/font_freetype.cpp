// Fonts on fontconfig (finding the face) and FreeType (scaling and
// rasterising its glyphs).
#include "platform/font/font.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/system/module.h"

namespace Tarnwick::Platform {

namespace {

// Code points 0x80 to 0x9F of code page 1252; the five bytes the code page
// leaves undefined keep their own value, as Windows converts them.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Decodes strict UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF); false at the first ill-formed sequence.
bool utf8Decode(const unsigned char* s, size_t n, std::u32string& out) {
  out.clear();
  out.reserve(n);
  for (size_t i = 0; i < n;) {
    const unsigned c = s[i];
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    int extra;
    char32_t cp, min;
    if ((c & 0xE0) == 0xC0) extra = 1, cp = c & 0x1F, min = 0x80;
    else if ((c & 0xF0) == 0xE0) extra = 2, cp = c & 0x0F, min = 0x800;
    else if ((c & 0xF8) == 0xF0) extra = 3, cp = c & 0x07, min = 0x10000;
    else return false;
    if (n - i <= size_t(extra)) return false;
    for (int k = 1; k <= extra; ++k) {
      const unsigned t = s[i + k];
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    out.push_back(cp);
    i += size_t(extra) + 1;
  }
  return true;
}

bool isSpace(char32_t c) { return c == U' ' || c == U'\t'; }
bool isBreak(char32_t c) { return c == U'\n' || c == U'\r'; }

struct tGlyph {
  int advance = 0;  // pixels
  int left = 0;     // from the pen position to the first column
  int top = 0;      // from the baseline up to the first row
  int width = 0;
  int rows = 0;
  std::vector<uint8_t> coverage;  // rows x width, 0 to 255
};

// One line of laid-out text: a range of code points and its width.
struct tLine {
  size_t begin = 0;
  size_t end = 0;
  int width = 0;
};

uint8_t* rowAddress(const tFontSurface& s, int y) {
  const size_t row = s.bottomUp ? size_t(s.height - 1 - y) : size_t(y);
  return s.pixels + row * s.stride;
}

tFontRect intersect(const tFontRect& a, const tFontRect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

bool usable(const tFontSurface& s) {
  return s.pixels && s.width > 0 && s.height > 0 && s.stride >= size_t(s.width) * 4;
}

void pixelSet(uint8_t* p, tFontColour c) {
  p[0] = c.blue;
  p[1] = c.green;
  p[2] = c.red;
}

// The font configuration of this module: the system's, loaded on the first
// open and released when the module goes. fontconfig itself keeps caches for
// the whole process besides (the default languages and the program's name
// that a match reads), which only FcFini frees; that is not ours to call in
// a host that may use fontconfig too, so once we have used it the library
// stays loaded and what it keeps stays reachable.
class cFontConfig {
 public:
  static FcConfig* get() {
    static cFontConfig config;
    return config.config_;
  }

 private:
  cFontConfig() : config_(FcInitLoadConfigAndFonts()) {
    libraryPin(reinterpret_cast<const void*>(&FcInitLoadConfigAndFonts));
  }
  ~cFontConfig() {
    if (config_) FcConfigDestroy(config_);
  }
  FcConfig* config_;
};

}  // namespace

std::u32string fontTextDecode(const char* text) {
  std::u32string out;
  if (!text) return out;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const size_t n = std::strlen(text);
  if (utf8Decode(bytes, n, out)) return out;
  out.clear();
  for (size_t i = 0; i < n; ++i) {
    const unsigned c = bytes[i];
    out.push_back(c >= 0x80 && c < 0xA0 ? char32_t(kCp1252High[c - 0x80]) : char32_t(c));
  }
  return out;
}

struct cFont::cState {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  int ascent = 0;
  // Glyphs already rasterised. A font serves one thread at a time.
  mutable std::unordered_map<char32_t, tGlyph> glyphs;

  ~cState() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }

  const tGlyph& glyph(char32_t cp) const {
    auto found = glyphs.find(cp);
    if (found != glyphs.end()) return found->second;
    // Labels use few characters; a text that cycles through very many
    // starts the cache afresh rather than growing it without end.
    if (glyphs.size() >= 4096) glyphs.clear();
    tGlyph& g = glyphs[cp];
    // Control characters draw nothing and take no room.
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return g;
    const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(cp));
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) return g;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return g;
    const FT_GlyphSlot slot = face->glyph;
    g.advance = int((slot->advance.x + 32) >> 6);
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.width == 0 || bitmap.rows == 0) return g;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = int(bitmap.width);
    g.rows = int(bitmap.rows);
    g.coverage.resize(size_t(g.width) * size_t(g.rows));
    for (int y = 0; y < g.rows; ++y) {
      const unsigned char* source = bitmap.buffer + ptrdiff_t(y) * bitmap.pitch;
      std::memcpy(&g.coverage[size_t(y) * size_t(g.width)], source, size_t(g.width));
    }
    return g;
  }

  int advance(const std::u32string& text, size_t begin, size_t end) const {
    int width = 0;
    for (size_t i = begin; i < end; ++i) width += glyph(text[i]).advance;
    return width;
  }

  // Breaks text into lines of at most `width` pixels: at line breaks (CR,
  // LF or CR LF), and before a word that would pass the edge. Spaces where a
  // line is broken belong to neither line.
  std::vector<tLine> layout(const std::u32string& text, int width) const {
    std::vector<tLine> lines;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
      tLine line{i, i, 0};
      bool wrapped = false;
      while (i < n && !isBreak(text[i])) {
        size_t wordBegin = i;
        while (wordBegin < n && isSpace(text[wordBegin])) ++wordBegin;
        size_t wordEnd = wordBegin;
        while (wordEnd < n && !isSpace(text[wordEnd]) && !isBreak(text[wordEnd])) ++wordEnd;
        const int spaces = advance(text, i, wordBegin);
        const int word = advance(text, wordBegin, wordEnd);
        if (line.end > line.begin && line.width + spaces + word > width) {
          // The word starts the next line, without the spaces before it.
          i = wordBegin;
          wrapped = true;
          break;
        }
        if (wordBegin == wordEnd) {
          // Only spaces remain before the line's end: they take no room.
          i = wordEnd;
          break;
        }
        line.width += spaces + word;
        line.end = wordEnd;
        i = wordEnd;
      }
      lines.push_back(line);
      if (!wrapped && i < n) {
        if (text[i] == U'\r' && i + 1 < n && text[i + 1] == U'\n') ++i;
        ++i;
      }
    }
    return lines;
  }
};

cFont::cFont(std::unique_ptr<cState> state) : state_(std::move(state)) {}
cFont::~cFont() = default;

std::unique_ptr<cFont> cFont::open(const char* family, int pixelHeight, int weight, std::string* error) {
  std::string ignored;
  std::string& why = error ? *error : ignored;
  why.clear();
  if (pixelHeight <= 0 || pixelHeight > 4096) return why = "bad pixel height " + std::to_string(pixelHeight), nullptr;
  FcConfig* config = cFontConfig::get();
  FcPattern* pattern = config ? FcPatternCreate() : nullptr;
  if (!pattern) return why = "no font configuration", nullptr;
  if (family && *family) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(std::clamp(weight, 1, 1000)));
  FcPatternAddDouble(pattern, FC_PIXEL_SIZE, double(pixelHeight));
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcPatternAddBool(pattern, FC_ANTIALIAS, FcTrue);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return why = std::string("no face matches \"") + (family ? family : "") + "\"", nullptr;
  FcChar8* file = nullptr;
  FcChar8* matchedFamily = nullptr;
  int index = 0;
  FcPatternGetString(match, FC_FILE, 0, &file);
  FcPatternGetString(match, FC_FAMILY, 0, &matchedFamily);
  FcPatternGetInteger(match, FC_INDEX, 0, &index);
  std::string path = file ? reinterpret_cast<const char*>(file) : "";
  std::string name = matchedFamily ? reinterpret_cast<const char*>(matchedFamily) : "";
  FcPatternDestroy(match);

  auto state = std::make_unique<cState>();
  if (path.empty() || FT_Init_FreeType(&state->library) != 0 ||
      FT_New_Face(state->library, path.c_str(), index, &state->face) != 0 || !FT_IS_SCALABLE(state->face))
    return why = "cannot load \"" + path + "\"", nullptr;
  // A line is the face's ascent plus descent: scale that to pixelHeight.
  FT_Size_RequestRec request{};
  request.type = FT_SIZE_REQUEST_TYPE_CELL;
  request.height = FT_Long(pixelHeight) * 64;
  FT_Face face = state->face;
  const int cell = face->ascender - face->descender;
  if (cell <= 0 || FT_Request_Size(face, &request) != 0) return why = "cannot scale \"" + path + "\"", nullptr;
  state->ascent = int((int64_t(face->ascender) * pixelHeight + cell / 2) / cell);

  std::unique_ptr<cFont> font(new cFont(std::move(state)));
  font->family_ = std::move(name);
  font->file_ = std::move(path);
  font->lineHeight_ = pixelHeight;
  return font;
}

tFontRect cFont::measure(const char* text, int width) const {
  const std::u32string codes = fontTextDecode(text);
  const std::vector<tLine> lines = state_->layout(codes, width);
  tFontRect rect;
  for (const tLine& line : lines) rect.right = std::max(rect.right, line.width);
  rect.bottom = int(lines.size()) * lineHeight_;
  return rect;
}

void cFont::draw(const tFontSurface& surface, const tFontRect& rect, const char* text, tFontColour colour) const {
  if (!usable(surface)) return;
  const tFontRect clip = intersect(rect, {0, 0, surface.width, surface.height});
  if (clip.left >= clip.right || clip.top >= clip.bottom) return;
  const std::u32string codes = fontTextDecode(text);
  const std::vector<tLine> lines = state_->layout(codes, rect.right - rect.left);
  const unsigned inkColour[3] = {colour.blue, colour.green, colour.red};

  int baseline = rect.top + state_->ascent;
  for (const tLine& line : lines) {
    if (baseline - state_->ascent >= clip.bottom) break;
    int pen = rect.left;
    for (size_t i = line.begin; i < line.end; ++i) {
      const tGlyph& g = state_->glyph(codes[i]);
      const int x0 = pen + g.left, y0 = baseline - g.top;
      pen += g.advance;
      const int xBegin = std::max(x0, clip.left), xEnd = std::min(x0 + g.width, clip.right);
      const int yBegin = std::max(y0, clip.top), yEnd = std::min(y0 + g.rows, clip.bottom);
      for (int y = yBegin; y < yEnd; ++y) {
        const uint8_t* cover = &g.coverage[size_t(y - y0) * size_t(g.width)];
        uint8_t* row = rowAddress(surface, y);
        for (int x = xBegin; x < xEnd; ++x) {
          const unsigned a = cover[x - x0];
          if (!a) continue;
          uint8_t* p = row + size_t(x) * 4;
          for (int k = 0; k < 3; ++k) p[k] = uint8_t((p[k] * (255 - a) + inkColour[k] * a + 127) / 255);
        }
      }
    }
    baseline += lineHeight_;
  }
}

void fontRectangleDraw(const tFontSurface& surface, const tFontRect& rect, tFontColour pen, tFontColour brush) {
  if (!usable(surface) || rect.left >= rect.right || rect.top >= rect.bottom) return;
  const tFontRect clip = intersect(rect, {0, 0, surface.width, surface.height});
  for (int y = clip.top; y < clip.bottom; ++y) {
    uint8_t* row = rowAddress(surface, y);
    const bool edgeRow = y == rect.top || y == rect.bottom - 1;
    for (int x = clip.left; x < clip.right; ++x) {
      const bool edge = edgeRow || x == rect.left || x == rect.right - 1;
      pixelSet(row + size_t(x) * 4, edge ? pen : brush);
    }
  }
}

}  // namespace Tarnwick::Platform
