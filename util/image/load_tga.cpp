// Targa files. The whole file is read into memory; the colour map, the
// pixel data and every run are checked against what is there.
#include <cstring>

#include "util/file/file.h"
#include "util/image/load_image.h"
#include "util/system/log.h"

namespace Tarnwick::Util {

namespace {

constexpr size_t kHeader = 18;

uint32_t u16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

bool fail(const char* why) {
  logError("TGA: %s\n", why);
  return false;
}

// A1R5G5B5 to blue, green, red, alpha. The set bit 15 gives the half-opaque
// alpha 127, the clear bit 255.
void from16(const uint8_t* p, uint8_t* out) {
  const uint32_t v = u16(p);
  out[0] = uint8_t(v << 3);
  out[1] = uint8_t((v >> 2) & 0xF8);
  out[2] = uint8_t((v >> 7) & 0xF8);
  out[3] = (v & 0x8000) ? 127 : 255;
}

}  // namespace

LoadTGA::LoadTGA(cFile* file) { load(file); }

bool LoadTGA::load(cFile* file) {
  empty();
  if (!file) return false;
  std::vector<uint8_t> bytes;
  if (!readAll(file, bytes)) return false;
  const uint8_t* d = bytes.data();
  const size_t size = bytes.size();
  if (size < kHeader) return fail("the file is too short");
  const unsigned idLength = d[0], mapType = d[1], type = d[2];
  const unsigned mapFirst = u16(d + 3), mapLength = u16(d + 5), mapBits = d[7];
  const unsigned width = u16(d + 12), height = u16(d + 14), depth = d[16], descriptor = d[17];
  size_t pos = kHeader + idLength;
  if (pos > size) return fail("the id field is cut short");

  // The colour map, entries from index mapFirst on; indices are bytes, so
  // entries from 256 on are never looked up. Missing entries are black.
  uint8_t map[256][4] = {};
  if (mapType == 1) {
    const size_t entryBytes = (mapBits + 7) / 8;
    const size_t mapBytes = entryBytes * mapLength;
    if (pos + mapBytes > size) return fail("the colour map is cut short");
    for (unsigned k = 0; k < mapLength && mapFirst + k < 256; ++k) {
      const uint8_t* e = d + pos + k * entryBytes;
      uint8_t* out = map[mapFirst + k];
      if (mapBits == 16) from16(e, out);
      else if (mapBits == 24 || mapBits == 32) std::memcpy(out, e, entryBytes);
    }
    pos += mapBytes;
  }

  // What one stored pixel value is, and what it becomes.
  unsigned inBytes;
  bool out32;
  switch (type) {
    case 1:
    case 9:
      if (mapType != 1 || depth != 8) return fail("a colour-mapped image needs a colour map and 8-bit indices");
      if (mapBits != 16 && mapBits != 24 && mapBits != 32) return fail("unsupported colour map entry size");
      inBytes = 1;
      out32 = mapBits != 24;
      break;
    case 2:
    case 10:
      if (depth != 16 && depth != 24 && depth != 32) return fail("unsupported pixel depth");
      inBytes = depth / 8;
      out32 = depth != 24;
      break;
    case 3:
    case 11:
      if (depth != 8) return fail("unsupported grey depth");
      inBytes = 1;
      out32 = false;
      break;
    default:
      return fail("unsupported image type");
  }
  // The stored pixels must all be there before their block is made, so a
  // few bytes cannot buy a large one. Run-length packets may legally expand
  // a pixel up to 128 times; that much is checked here too, the rest as the
  // runs are read.
  const size_t total = size_t(width) * height;
  const uint8_t* data = d + pos;
  const size_t available = size - pos;
  const size_t least = type < 8 ? total * inBytes : (total + 127) / 128 * (1 + inBytes);
  if (least > available) return fail(type < 8 ? "the pixel data is cut short" : "the run-length data is cut short");

  if (!allocate("TGA", width, height, out32, false)) return false;
  padClear();
  const unsigned outBytes = out32 ? 4 : 3;
  const size_t stride = rowStride();
  const unsigned kind = type & 3;  // 1 mapped, 2 true colour, 3 grey

  auto convert = [&](const uint8_t* in, uint8_t* out) {
    if (kind == 1) std::memcpy(out, map[in[0]], outBytes);
    else if (kind == 3) out[0] = out[1] = out[2] = in[0];
    else if (inBytes == 2) from16(in, out);
    else std::memcpy(out, in, inBytes);
  };

  if (type < 8) {
    for (unsigned y = 0; y < height; ++y) {
      uint8_t* out = pixels_.get() + size_t(y) * stride;
      const uint8_t* in = data + size_t(y) * width * inBytes;
      for (unsigned x = 0; x < width; ++x, in += inBytes, out += outBytes) convert(in, out);
    }
  } else {
    // Packets run across row ends; decoding stops when the last row is full.
    size_t done = 0, at = 0;
    auto target = [&](size_t i) { return pixels_.get() + (i / width) * stride + (i % width) * outBytes; };
    while (done < total) {
      if (at >= available) {
        empty();
        return fail("the run-length data is cut short");
      }
      const unsigned c = data[at++];
      const size_t count = (c & 0x80) ? c - 127 : c + 1;
      const size_t n = count < total - done ? count : total - done;
      if (c & 0x80) {
        if (at + inBytes > available) {
          empty();
          return fail("the run-length data is cut short");
        }
        uint8_t value[4];
        convert(data + at, value);
        at += inBytes;
        for (size_t i = 0; i < n; ++i) std::memcpy(target(done + i), value, outBytes);
      } else {
        if (at + n * inBytes > available) {
          empty();
          return fail("the run-length data is cut short");
        }
        for (size_t i = 0; i < n; ++i, at += inBytes) convert(data + at, target(done + i));
      }
      done += n;
    }
  }
  if (!(descriptor & 0x20)) rowsReverse();
  return true;
}

}  // namespace Tarnwick::Util
