// Windows bitmaps with the 40-byte info header. The whole file is read into
// memory and every offset, count and index taken from it is checked against
// what is there.
#include <climits>
#include <cstring>

#include "util/file/file.h"
#include "util/image/load_image.h"
#include "util/system/log.h"

namespace Tarnwick::Util {

namespace {

constexpr size_t kHeaders = 54;  // file header 14 + info header 40

uint32_t u16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t u32(const uint8_t* p) { return u16(p) | u16(p + 2) << 16; }

bool fail(const char* why) {
  logError("BMP: %s\n", why);
  return false;
}

}  // namespace

LoadBMP::LoadBMP(cFile* file) { load(file); }

bool LoadBMP::load(cFile* file) {
  empty();
  if (!file) return false;
  std::vector<uint8_t> bytes;
  if (!readAll(file, bytes)) return false;
  const uint8_t* d = bytes.data();
  const size_t size = bytes.size();
  if (size < kHeaders + 1) return fail("the file is too short");
  if (u16(d) != 0x4D42) return fail("no BM signature");
  if (u32(d + 14) != 40) return fail("the info header is not 40 bytes long");
  const int32_t width = int32_t(u32(d + 18));
  const int32_t storedHeight = int32_t(u32(d + 22));
  const unsigned bits = u16(d + 28);
  const uint32_t compression = u32(d + 30);
  const uint32_t colours = u32(d + 46);
  if (compression > 2) return fail("unsupported compression");
  if (storedHeight == INT_MIN) return fail("bad height");
  const bool topFirst = storedHeight < 0;
  const int32_t height = topFirst ? -storedHeight : storedHeight;

  // The palette follows the headers: entries of blue, green, red and a
  // byte nobody uses. Indices beyond it find black.
  uint32_t paletteMax = 0;
  if (compression == 1) {
    if (bits != 8) return fail("RLE8 needs 8 bits per pixel");
    paletteMax = 256;
  } else if (compression == 2) {
    if (bits != 4) return fail("RLE4 needs 4 bits per pixel");
    paletteMax = 16;
  } else if (bits == 1 || bits == 4 || bits == 8) {
    paletteMax = 1u << bits;
  } else if (bits != 24 && bits != 32) {
    return fail("unsupported bit depth");
  }
  const uint32_t paletteCount = paletteMax == 0 ? 0 : colours == 0 ? paletteMax : colours;
  if (paletteCount > paletteMax) return fail("the palette is too large");
  if (kHeaders + size_t(paletteCount) * 4 > size) return fail("the palette is cut short");
  uint8_t palette[256][3] = {};
  for (uint32_t k = 0; k < paletteCount; ++k) std::memcpy(palette[k], d + kHeaders + 4 * k, 3);

  // The pixels follow the palette, unless the file header places them
  // further on (writers may leave a gap); an offset into the headers or
  // beyond the file is ignored.
  size_t start = kHeaders + size_t(paletteCount) * 4;
  const uint32_t offset = u32(d + 10);
  if (offset > start && offset < size) start = offset;
  const uint8_t* data = d + start;
  const size_t available = size - start;

  // Uncompressed pixels must all be there before their block is made, so a
  // few bytes cannot buy a large one. Run-length data may legally expand;
  // there the size caps are the bound.
  if (!sizeAllowed("BMP", width, height, bits == 32)) return false;
  const size_t rowBytes = bits <= 8 ? ((size_t(width) * bits + 31) / 32) * 4 : rowStride(width, bits == 32);
  if (compression == 0 && rowBytes * size_t(height) > available) return fail("the pixel data is cut short");

  if (!allocate("BMP", width, height, bits == 32, compression != 0 || bits <= 8)) return false;
  const size_t stride = rowStride();

  if (compression != 0) {
    // Runs write rows in storage order; what no run reaches stays black.
    const bool rle4 = compression == 2;
    int64_t x = 0, y = 0;
    size_t pos = 0;
    bool ended = false;  // the end-of-bitmap escape was read
    auto put = [&](unsigned index) {
      if (x < width && y < height) std::memcpy(pixels_.get() + size_t(y) * stride + size_t(x) * 3, palette[index], 3);
      ++x;
    };
    while (pos + 2 <= available && y < height) {
      const unsigned n = data[pos], v = data[pos + 1];
      pos += 2;
      if (n > 0) {
        for (unsigned i = 0; i < n && x < width; ++i) put(rle4 ? ((i & 1) ? v & 15 : v >> 4) : v);
        continue;
      }
      if (v == 0) {
        x = 0;
        ++y;
      } else if (v == 1) {
        ended = true;
        break;
      } else if (v == 2) {
        if (pos + 2 > available) break;
        x += data[pos];
        y += data[pos + 1];
        pos += 2;
      } else {
        const size_t count = rle4 ? (v + 1) / 2 : v;
        if (pos + count > available) break;
        for (unsigned i = 0; i < v && x < width; ++i)
          put(rle4 ? ((i & 1) ? data[pos + i / 2] & 15 : data[pos + i / 2] >> 4) : data[pos + i]);
        pos += count + (count & 1);
      }
    }
    // Data that runs out before the end escape is complete only when it
    // reached past the last row or filled it; otherwise rows are missing.
    if (!ended && y < height && !(y == height - 1 && x >= width)) {
      empty();
      return fail("the run-length data is cut short");
    }
  } else if (bits <= 8) {
    const unsigned mask = (1u << bits) - 1;
    for (int32_t row = 0; row < height; ++row) {
      const uint8_t* in = data + size_t(row) * rowBytes;
      uint8_t* out = pixels_.get() + size_t(row) * stride;
      for (int32_t i = 0; i < width; ++i, out += 3) {
        const size_t bit = size_t(i) * bits;
        const unsigned index = (in[bit / 8] >> (8 - bits - bit % 8)) & mask;
        std::memcpy(out, palette[index], 3);
      }
    }
  } else {
    std::memcpy(pixels_.get(), data, stride * size_t(height));
  }
  if (!topFirst) rowsReverse();
  return true;
}

}  // namespace Tarnwick::Util
