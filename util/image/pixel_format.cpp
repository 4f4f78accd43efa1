/*
 * Looks formats up by id in a table expanded from the header's list, and moves rows of pixels
 * through 16-bit channel arrays that share one block. The arrays must be allocated first: unpack,
 * complete and pack refuse a count above the allocated one. The slot codes of a format steer both
 * unpack and pack, so the two address a pixel's bytes alike.
 */
#include "util/image/pixel_format.h"

#include <cstring>
#include <new>

#include "util/base/debug.h"

namespace Tarnwick::Util {

namespace {

// Slot codes of the table: a channel index, a skipped byte, or nothing.
enum : uint8_t { R = 0, G = 1, B = 2, A = 3, L = 4, S = 5, N = 6 };

struct sFormatRow {
  const char* name;
  unsigned bits;
  unsigned channels;
  unsigned word;  // bytes per channel value; 0: not convertible
  uint8_t slots[4];
};

// Indexed by id, so the header's list must run from 0 in order without gaps. The size check below
// catches a missing id, but not two lines swapped in the middle.
constexpr sFormatRow kFormats[] = {
#define TW_PIXEL_FORMAT_ROW(id, e, name, bits, channels, word, s0, s1, s2, s3) \
  {name, bits, channels, word, {s0, s1, s2, s3}},
    TW_PIXEL_FORMATS(TW_PIXEL_FORMAT_ROW)
#undef TW_PIXEL_FORMAT_ROW
};
static_assert(sizeof(kFormats) / sizeof(kFormats[0]) == ePixelFormatCount);

const sFormatRow& row(int id) {
  if (!TW_ASSERT(id >= 0 && id < ePixelFormatCount)) return kFormats[0];
  return kFormats[id];
}

}  // namespace

const char* cPixelFormat::name(int id) { return row(id).name; }
unsigned cPixelFormat::bits(int id) { return row(id).bits; }
unsigned cPixelFormat::channels(int id) { return row(id).channels; }
bool cPixelFormat::convertible(int id) { return id >= 0 && id < ePixelFormatCount && kFormats[id].word != 0; }

uint64_t cPixelFormat::levelBytes(int id, uint64_t width, uint64_t height) {
  // A block is 16 pixels of the format's bits.
  const bool blocks = id >= ePixelFormatDXT1 && id <= ePixelFormatDXT5;
  // Sixteen pixels of b bits take 2 x b bytes. A 5 x 5 DXT1 level has 2 blocks a row, 16 bytes,
  // and 2 block rows, so 32 bytes.
  const uint64_t row = blocks ? (width + 3) / 4 * 2 * bits(id) : rowBytes(id, width);
  const uint64_t rows = blocks ? (height + 3) / 4 : height;
  uint64_t bytes;
  return __builtin_mul_overflow(row, rows, &bytes) ? UINT64_MAX : bytes;
}

bool cPixelFormat::allocate(unsigned channelMask, unsigned count) {
  unsigned arrays = 0;
  for (unsigned c = 0; c < 5; ++c)
    if (channelMask & (1u << c)) ++arrays;
  const size_t need = size_t(arrays) * count;
  // A request that fits reuses the block, old values included. Mask 0x0f with count 100 needs 400
  // values, and the arrays then start at 0, 100, 200 and 300.
  if (need > capacity_) {
    block_.reset(new (std::nothrow) uint16_t[need]);
    capacity_ = block_ ? need : 0;
  }
  // Reset before the failure return, so that no array still points into a released block and later
  // calls see a count of 0.
  count_ = 0;
  for (auto& a : arrays_) a = nullptr;
  if (need && !block_) return false;
  // Arrays lie in the block in channel order R, G, B, A, L.
  uint16_t* next = block_.get();
  for (unsigned c = 0; c < 5; ++c) {
    if (!(channelMask & (1u << c))) continue;
    arrays_[c] = next;
    next += count;
  }
  count_ = count;
  return true;
}

void cPixelFormat::unpack(int format, const uint8_t* source, unsigned count, unsigned channelMask) {
  // Compressed and empty formats hold no pixels a row can be cut into.
  if (!TW_ASSERT(convertible(format)) || !TW_ASSERT(count <= count_)) return;
  const sFormatRow& f = kFormats[format];
  const size_t pixel = f.bits / 8;
  for (unsigned s = 0; s < 4; ++s) {
    const uint8_t c = f.slots[s];
    // Codes above L are skipped bytes or absent positions; testing them first keeps them from
    // indexing arrays_.
    if (c > L || !(channelMask & (1u << c)) || !arrays_[c]) continue;
    uint16_t* out = arrays_[c];
    const uint8_t* in = source + s * f.word;
    if (f.word == 1) {
      // Times 257 spreads 0..255 over the full 0..65535, and the shift in pack gives the same byte
      // back: 128 becomes 32896, then 128 again.
      for (unsigned i = 0; i < count; ++i, in += pixel) out[i] = uint16_t(*in * 257u);
    } else {
      for (unsigned i = 0; i < count; ++i, in += pixel) std::memcpy(&out[i], in, 2);
    }
  }
}

void cPixelFormat::complete(unsigned fillMask, unsigned count) {
  if (!TW_ASSERT(count <= count_)) return;
  if ((fillMask & eChannelA) && arrays_[A])
    for (unsigned i = 0; i < count; ++i) arrays_[A][i] = 65535;
  // Colour comes before grey, so when both are asked for, grey is computed from the colours just
  // written.
  for (unsigned c = R; c <= B; ++c) {
    if (!(fillMask & (1u << c)) || !arrays_[c]) continue;
    if (arrays_[L]) std::memcpy(arrays_[c], arrays_[L], count * sizeof(uint16_t));
    else std::memset(arrays_[c], 0, count * sizeof(uint16_t));
  }
  if ((fillMask & eChannelL) && arrays_[L]) {
    // The weights add up to 254: white becomes 65023, which packs to 253.
    const uint16_t* r = arrays_[R];
    const uint16_t* g = arrays_[G];
    const uint16_t* b = arrays_[B];
    for (unsigned i = 0; i < count; ++i) {
      const uint32_t sum = (r ? r[i] * 76u : 0u) + (g ? g[i] * 150u : 0u) + (b ? b[i] * 28u : 0u);
      arrays_[L][i] = uint16_t(sum / 256);
    }
  }
}

void cPixelFormat::pack(int format, uint8_t* destination, unsigned count, unsigned channelMask) const {
  if (!TW_ASSERT(convertible(format)) || !TW_ASSERT(count <= count_)) return;
  const sFormatRow& f = kFormats[format];
  const size_t pixel = f.bits / 8;
  for (unsigned s = 0; s < 4; ++s) {
    const uint8_t c = f.slots[s];
    if (c > L || !(channelMask & (1u << c)) || !arrays_[c]) continue;
    const uint16_t* in = arrays_[c];
    uint8_t* out = destination + s * f.word;
    if (f.word == 1) {
      for (unsigned i = 0; i < count; ++i, out += pixel) *out = uint8_t(in[i] >> 8);
    } else {
      for (unsigned i = 0; i < count; ++i, out += pixel) std::memcpy(out, &in[i], 2);
    }
  }
}

}  // namespace Tarnwick::Util
