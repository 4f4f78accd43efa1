// Label text from arbitrary bytes. A header of 17 bytes picks the face (one
// of a few families, or none that exists), the pixel height, the weight,
// the wrapping width, a surface and a rectangle to draw into, and the size
// of a label's text texture; the rest is the text, UTF-8 or Windows-1252.
// The text is measured and drawn, then set on a text texture as a label
// shows it. Drawing writes colour bytes inside the surface only: its alpha
// bytes and the bytes around it stay as they were.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/font/font.h"
#include "scene/core/scene.h"
#include "scene/material/texture_text.h"

using namespace Tarnwick;
using namespace Tarnwick::Platform;

namespace {

constexpr const char* kFamilies[] = {"Arial",      "DejaVu Sans",    "Liberation Serif", "Liberation Mono",
                                     "DejaVu Sans Mono", "Sans", "No Such Face", ""};
constexpr size_t kHeader = 17;
constexpr uint8_t kFill = 0x5A, kAlpha = 0xA5, kGuard = 0xC3;
constexpr size_t kGuardBytes = 64;

int16_t int16At(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

// Faces are matched by fontconfig, which takes its time: each one opened is
// kept for the rest of the run (a few dozen at most).
const cFont* font(const char* family, int height, int weight) {
  static std::map<std::tuple<std::string, int, int>, std::unique_ptr<cFont>> fonts;
  auto& slot = fonts[{family, height, weight}];
  if (!slot) slot = cFont::open(family, height, weight);
  return slot.get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader) return 0;
  const char* family = kFamilies[data[0] % 8];
  const int16_t heightAsked = int16At(data + 1);
  const int weight = (data[3] % 10) * 100;
  const int wrap = int16At(data + 4);
  const int width = data[6] % 128 + 1, height = data[7] % 128 + 1;
  const bool bottomUp = data[8] & 1, label = data[8] & 2;
  const tFontRect rect{int16At(data + 9) % 300, int16At(data + 11) % 300, 0, 0};
  const unsigned labelWidth = uint16_t(data[13] | data[14] << 8), labelHeight = uint16_t(data[15] | data[16] << 8);
  const std::string text(reinterpret_cast<const char*>(data + kHeader), size - kHeader);

  // Heights beyond a line of 4096 pixels, and none at all, are refused.
  if (heightAsked <= 0 || heightAsked > 4096) {
    if (cFont::open(family, heightAsked, weight)) std::abort();
  }
  // Drawing at any height works alike; small ones keep the run quick.
  const int pixels = std::abs(int(heightAsked)) % 96 + 1;
  const std::u32string codes = fontTextDecode(text.c_str());
  if (codes.size() > std::strlen(text.c_str())) std::abort();

  if (const cFont* face = font(family, pixels, weight)) {
    const tFontRect measured = face->measure(text.c_str(), wrap);
    if (measured.left != 0 || measured.top != 0 || measured.right < 0 || measured.bottom < 0 ||
        measured.bottom % face->lineHeight() != 0)
      std::abort();

    const size_t stride = size_t(width) * 4 + (data[8] & 4 ? 12 : 0);
    std::vector<uint8_t> bytes(stride * size_t(height) + 2 * kGuardBytes, kGuard);
    uint8_t* pixelsAt = bytes.data() + kGuardBytes;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        uint8_t* p = pixelsAt + size_t(y) * stride + size_t(x) * 4;
        p[0] = p[1] = p[2] = kFill;
        p[3] = kAlpha;
      }
    const std::vector<uint8_t> before = bytes;
    const tFontSurface surface{pixelsAt, width, height, stride, bottomUp};
    tFontRect box = rect;
    box.right = rect.left + (wrap < 0 ? -wrap : wrap) % 400;
    box.bottom = rect.top + measured.bottom + 3;
    fontRectangleDraw(surface, box, {1, 2, 3}, {4, 5, 6});
    face->draw(surface, box, text.c_str(), {50, 10, 20});
    for (size_t i = 0; i < bytes.size(); ++i) {
      const bool inside = i >= kGuardBytes && i < kGuardBytes + stride * size_t(height) &&
                          (i - kGuardBytes) % stride < size_t(width) * 4;
      const bool colour = inside && (i - kGuardBytes) % 4 != 3;
      if (!colour && bytes[i] != before[i]) std::abort();
    }
  }

  if (label) {
    Util::cRefPtr<Scene::cScene> scene(new Scene::cScene("Fuzz"));
    Util::cRefPtr<Scene::cTextureText> texture(
        new Scene::cTextureText("Label", labelWidth, labelHeight, family, unsigned(pixels)));
    texture->textSet(text);
    texture->labelWidthSet(labelHeight);
    texture->faceSet(text);
  }
  return 0;
}
