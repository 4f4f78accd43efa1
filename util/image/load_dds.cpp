// DirectDraw surfaces: the first surface of the file. Uncompressed rows are
// copied as they stand; DXT1, DXT3 and DXT5 blocks are decoded in software
// on the first pixels() call. Every size in the header is checked against
// the bytes the file holds before anything is copied or decoded.
#include <cstring>

#include "util/file/file.h"
#include "util/image/load_image.h"
#include "util/system/log.h"

namespace Tarnwick::Util {

namespace {

constexpr size_t kHeader = 128;  // magic and the 124-byte header
constexpr uint32_t kFlagLinearSize = 0x80000;
constexpr uint32_t kFlagDepth = 0x800000;
constexpr uint32_t kFlagRefused = 0x200;
constexpr unsigned kSlicesMax = 4096;

uint32_t u32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool fail(const char* why) {
  logError("DDS: %s\n", why);
  return false;
}

unsigned blockBytes(int kind) { return kind == LoadDDS::eDXT1 ? 8 : 16; }

// Bytes of the blocks covering a width x height surface.
uint64_t blocksSize(int kind, unsigned width, unsigned height) {
  return uint64_t((width + 3) / 4) * ((height + 3) / 4) * blockBytes(kind);
}

// A colour block's four colours as blue, green, red, alpha. R5G6B5 expands
// by shifting alone, without copying high bits into the low ones.
void coloursDecode(const uint8_t* block, bool dxt1, uint8_t colours[4][4]) {
  const uint32_t c0 = uint32_t(block[0]) | uint32_t(block[1]) << 8;
  const uint32_t c1 = uint32_t(block[2]) | uint32_t(block[3]) << 8;
  auto expand = [](uint32_t c, uint8_t* out) {
    out[0] = uint8_t((c & 0x1F) << 3);
    out[1] = uint8_t(((c >> 5) & 0x3F) << 2);
    out[2] = uint8_t(((c >> 11) & 0x1F) << 3);
    out[3] = 255;
  };
  expand(c0, colours[0]);
  expand(c1, colours[1]);
  if (!dxt1 || c0 > c1) {
    for (int k = 0; k < 3; ++k) {
      colours[2][k] = uint8_t((2 * colours[0][k] + colours[1][k]) / 3);
      colours[3][k] = uint8_t((colours[0][k] + 2 * colours[1][k]) / 3);
    }
    colours[2][3] = colours[3][3] = 255;
  } else {
    for (int k = 0; k < 3; ++k) colours[2][k] = uint8_t((colours[0][k] + colours[1][k]) / 2);
    colours[2][3] = 255;
    // The transparent texel: red 0, green 255, blue 255, alpha 0.
    colours[3][0] = 255;
    colours[3][1] = 255;
    colours[3][2] = 0;
    colours[3][3] = 0;
  }
}

}  // namespace

void LoadDDS::blockDecode(int kind, const uint8_t* block, uint8_t texels[64]) {
  const uint8_t* colour = kind == eDXT1 ? block : block + 8;
  uint8_t colours[4][4];
  coloursDecode(colour, kind == eDXT1, colours);
  const uint32_t indices = u32(colour + 4);
  for (int t = 0; t < 16; ++t) std::memcpy(texels + 4 * t, colours[(indices >> (2 * t)) & 3], 4);
  if (kind == eDXT3) {
    for (int t = 0; t < 16; ++t) {
      const unsigned v = (block[t / 2] >> (4 * (t & 1))) & 15;
      texels[4 * t + 3] = uint8_t(v * 17);
    }
  } else if (kind == eDXT5) {
    const unsigned a0 = block[0], a1 = block[1];
    uint8_t alpha[8] = {uint8_t(a0), uint8_t(a1)};
    if (a0 > a1) {
      for (unsigned k = 1; k < 7; ++k) alpha[k + 1] = uint8_t(((7 - k) * a0 + k * a1) / 7);
    } else {
      for (unsigned k = 1; k < 5; ++k) alpha[k + 1] = uint8_t(((5 - k) * a0 + k * a1) / 5);
      alpha[6] = 0;
      alpha[7] = 255;
    }
    for (int half = 0; half < 2; ++half) {
      const uint8_t* p = block + 2 + 3 * half;
      const uint32_t bits = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
      for (int t = 0; t < 8; ++t) texels[4 * (8 * half + t) + 3] = alpha[(bits >> (3 * t)) & 7];
    }
  }
}

namespace {

// Decodes the blocks at source into width x height pixels of 4 bytes,
// stride bytes per row; blocks over the right and bottom edges are clipped.
void surfaceDecode(int kind, const uint8_t* source, unsigned width, unsigned height, size_t stride, uint8_t* out) {
  const unsigned bytes = blockBytes(kind);
  uint8_t texels[64];
  for (unsigned by = 0; by < height; by += 4)
    for (unsigned bx = 0; bx < width; bx += 4, source += bytes) {
      LoadDDS::blockDecode(kind, source, texels);
      for (unsigned y = 0; y < 4 && by + y < height; ++y) {
        const unsigned n = width - bx < 4 ? width - bx : 4;
        std::memcpy(out + size_t(by + y) * stride + size_t(bx) * 4, texels + 16 * y, size_t(n) * 4);
      }
    }
}

}  // namespace

LoadDDS::LoadDDS(cFile* file) { load(file); }

LoadDDS::~LoadDDS() = default;

bool LoadDDS::load(cFile* file) {
  empty();
  compressed_.clear();
  file_.clear();
  slices_.clear();
  kind_ = eOther;
  mipMapCount_ = 0;
  volume_ = false;
  sliceCount_ = 0;
  decoded_ = false;
  if (!file) return false;
  if (!readAll(file, file_)) return false;
  if (file_.empty()) return fail("the file is empty");
  if (file_.size() < kHeader || std::memcmp(file_.data(), "DDS ", 4) != 0) return fail("not a DDS file");
  const uint8_t* h = file_.data();
  const uint32_t flags = u32(h + 8);
  const uint32_t height = u32(h + 12), width = u32(h + 16);
  const uint32_t pitchOrLinear = u32(h + 20), depth = u32(h + 24);
  mipMapCount_ = u32(h + 28);
  const uint32_t fourCC = u32(h + 84), bitCount = u32(h + 88);
  if (flags & kFlagRefused) return fail("refused header flags");

  if (fourCC == 0) kind_ = eUncompressed;
  else if (std::memcmp(h + 84, "DXT", 3) == 0 && h[87] >= '1' && h[87] <= '5') kind_ = h[87] - '0';
  else kind_ = eOther;
  if (kind_ == eDXT2 || kind_ == eDXT4 || kind_ == eOther) return fail("unsupported surface format");
  const bool compressed = kind_ != eUncompressed;
  if (!compressed && bitCount != 24 && bitCount != 32)
    return fail("only 24- and 32-bit uncompressed surfaces are supported");
  if (!sizeAllowed("DDS", width, height, true)) return false;

  const uint8_t* body = h + kHeader;
  const size_t available = file_.size() - kHeader;
  const size_t rowBytes = size_t(width) * bitCount / 8;

  if ((flags & kFlagDepth) && depth > 0) {
    // A volume: every slice is kept, and the first one is the picture.
    if (depth > kSlicesMax) return fail("too many slices");
    const uint64_t sliceBytes = uint64_t(width) * height * 4;
    if (sliceBytes * depth > kBytesMax) return fail("the volume is too large");
    if (compressed) {
      const uint64_t need = blocksSize(kind_, width, height);
      if (need * depth > available) return fail("the volume data is cut short");
      compressed_.assign(body, body + available);
      slices_.resize(size_t(sliceBytes) * depth);
      for (uint32_t i = 0; i < depth; ++i)
        surfaceDecode(kind_, compressed_.data() + uint64_t(i) * available / depth, width, height, size_t(width) * 4,
                      slices_.data() + size_t(sliceBytes) * i);
      if (!allocate("DDS", width, height, true, false)) return false;
      std::memcpy(pixels_.get(), slices_.data(), size_t(sliceBytes));
      decoded_ = true;
    } else {
      const uint64_t need =
          (flags & kFlagLinearSize) ? uint64_t(pitchOrLinear) : uint64_t(rowBytes) * height * depth;
      if (need > available || uint64_t(rowBytes) * height > need) return fail("the volume data is cut short");
      slices_.assign(body, body + need);
      if (!allocate("DDS", width, height, bitCount == 32, false)) return false;
      padClear();
      for (uint32_t y = 0; y < height; ++y)
        std::memcpy(pixels_.get() + size_t(y) * rowStride(), slices_.data() + size_t(y) * rowBytes, rowBytes);
    }
    volume_ = true;
    sliceCount_ = depth;
    return true;
  }

  if (compressed) {
    // The block data: the linear size when given; else, with a pitch and a
    // bit count, rows at the pitch's spacing; else everything after the
    // header. Writers mean two things by such a pitch: one that spans a row
    // of 4 x 4 blocks spaces rows of blocks, a smaller one spaces the
    // height rows of width x bits / 8 bytes. Whatever is copied lies in the
    // file.
    if (flags & kFlagLinearSize) {
      if (pitchOrLinear > available) return fail("the surface data is cut short");
      compressed_.assign(body, body + pitchOrLinear);
    } else if (pitchOrLinear != 0 && bitCount != 0) {
      const size_t blockRow = size_t(blocksSize(kind_, width, 1));
      const bool ofBlocks = pitchOrLinear >= blockRow;
      const size_t row = ofBlocks ? blockRow : rowBytes, rows = ofBlocks ? (height + 3) / 4 : height;
      // Rows that together hold fewer bytes than the blocks describe no
      // surface of this size: so do rows of 0 bytes, where width x bits is
      // below 8.
      if (uint64_t(row) * rows < blocksSize(kind_, width, height))
        return fail("the surface rows hold fewer bytes than its blocks need");
      if (row > pitchOrLinear || uint64_t(pitchOrLinear) * (rows - 1) + row > available)
        return fail("the surface rows do not fit");
      compressed_.resize(row * rows);
      for (size_t y = 0; y < rows; ++y) std::memcpy(compressed_.data() + y * row, body + y * pitchOrLinear, row);
    } else {
      compressed_.assign(body, body + available);
    }
    if (blocksSize(kind_, width, height) > compressed_.size()) {
      compressed_.clear();
      return fail("the surface data is cut short");
    }
    if (!allocate("DDS", width, height, true, false)) return false;
    return true;
  }

  if (uint64_t(rowBytes) * height > available) return fail("the surface data is cut short");
  if (!allocate("DDS", width, height, bitCount == 32, false)) return false;
  padClear();
  for (uint32_t y = 0; y < height; ++y)
    std::memcpy(pixels_.get() + size_t(y) * rowStride(), body + size_t(y) * rowBytes, rowBytes);
  return true;
}

const uint8_t* LoadDDS::pixels() {
  if (!decoded_ && pixels_ && kind_ != eUncompressed) {
    surfaceDecode(kind_, compressed_.data(), unsigned(width_), unsigned(height_), rowStride(), pixels_.get());
    decoded_ = true;
  }
  return pixels_.get();
}

}  // namespace Tarnwick::Util
