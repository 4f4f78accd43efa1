// Pixel formats and the row converter.
//
// Every image, texture and read-back names its pixel layout by a small id.
// cPixelFormat holds the table of formats and converts rows between any two
// uncompressed formats through up to five 16-bit channel arrays: unpack the
// source row, derive what the source lacks (complete), pack the destination.
#pragma once

#include <cstdint>
#include <memory>

namespace Tarnwick::Util {

// X(id, enumerator, name, bits, channels, word bytes, slot0..slot3)
// Slots give the channel stored at each position of a pixel in memory order
// (R, G, B, A, L, or S: a byte nobody reads or writes, or N: no position).
// Word bytes is 1 for 8-bit channels and 2 for native 16-bit words; 0 marks
// the formats that carry no convertible pixels.
#define TW_PIXEL_FORMATS(X)                                              \
  X(0, None, "None", 0, 0x00, 0, N, N, N, N)                             \
  X(1, R8G8B8, "R8G8B8", 24, 0x07, 1, R, G, B, N)                        \
  X(2, B8G8R8, "B8G8R8", 24, 0x07, 1, B, G, R, N)                        \
  X(3, A8B8G8R8, "A8B8G8R8", 32, 0x0f, 1, A, B, G, R)                    \
  X(4, R8G8B8A8, "R8G8B8A8", 32, 0x0f, 1, R, G, B, A)                    \
  X(5, B8G8R8A8, "B8G8R8A8", 32, 0x0f, 1, B, G, R, A)                    \
  X(6, R8G8B8X8, "R8G8B8X8", 32, 0x07, 1, R, G, B, S)                    \
  X(7, B8G8R8X8, "B8G8R8X8", 32, 0x07, 1, B, G, R, S)                    \
  X(8, R16G16B16, "R16G16B16", 48, 0x07, 2, R, G, B, N)                  \
  X(9, R16G16B16A16, "R16G16B16A16", 64, 0x0f, 2, R, G, B, A)            \
  X(10, L8, "L8", 8, 0x10, 1, L, N, N, N)                                \
  X(11, L16, "L16", 16, 0x10, 2, L, N, N, N)                             \
  X(12, A8, "A8", 8, 0x08, 1, A, N, N, N)                                \
  X(13, A16, "A16", 16, 0x08, 2, A, N, N, N)                             \
  X(14, A8L8, "A8L8", 16, 0x18, 1, A, L, N, N)                           \
  X(15, A16L16, "A16L16", 32, 0x18, 2, A, L, N, N)                       \
  X(16, R16G16, "R16G16", 32, 0x03, 2, R, G, N, N)                       \
  X(17, DXT1, "DXT1", 4, 0x07, 0, N, N, N, N)                            \
  X(18, DXT1A, "DXT1A", 4, 0x0f, 0, N, N, N, N)                          \
  X(19, DXT3, "DXT3", 8, 0x0f, 0, N, N, N, N)                            \
  X(20, DXT5, "DXT5", 8, 0x0f, 0, N, N, N, N)

enum ePixelFormat : int {
#define TW_PIXEL_FORMAT_ENUM(id, e, name, bits, channels, word, s0, s1, s2, s3) ePixelFormat##e = id,
  TW_PIXEL_FORMATS(TW_PIXEL_FORMAT_ENUM)
#undef TW_PIXEL_FORMAT_ENUM
  ePixelFormatCount
};

class cPixelFormat {
 public:
  // Channel bits.
  enum : unsigned {
    eChannelR = 0x01,
    eChannelG = 0x02,
    eChannelB = 0x04,
    eChannelA = 0x08,
    eChannelL = 0x10,
    eChannelsRGB = 0x07,
    eChannelsAll = 0x1f,
  };

  // The table. An id at or beyond the count is a programming error: it reads
  // as "None", 0 bits, no channels.
  static const char* name(int id);
  static unsigned bits(int id);
  static unsigned channels(int id);
  // True for the ids whose pixels unpack and pack (1 to 16).
  static bool convertible(int id);
  // Bytes of one row of width pixels: (width x bits + 7) / 8.
  static uint64_t rowBytes(int id, uint64_t width) { return (width * bits(id) + 7) / 8; }
  // Bytes of one width x height raster as a renderer keeps it: packed rows,
  // or the 4 x 4 blocks that cover it for the compressed formats. UINT64_MAX
  // when that does not fit 64 bits.
  static uint64_t levelBytes(int id, uint64_t width, uint64_t height);

  cPixelFormat() = default;
  cPixelFormat(const cPixelFormat&) = delete;
  cPixelFormat& operator=(const cPixelFormat&) = delete;

  // (Re)sizes the block for the channels of mask and count pixels. False
  // (and no arrays) when the block cannot be allocated.
  bool allocate(unsigned channelMask, unsigned count);
  // Reads count pixels of format into the arrays; a channel is stored when
  // it is in channelMask and its array exists.
  void unpack(int format, const uint8_t* source, unsigned count, unsigned channelMask);
  // Derives the channels of fillMask: alpha opaque, colour from grey, grey
  // from colour (L = (76 R + 150 G + 28 B) / 256, so white gives 253 in
  // eight bits).
  void complete(unsigned fillMask, unsigned count);
  // Writes count pixels of format; a channel is written when it is in
  // channelMask and its array exists, other bytes keep their values.
  void pack(int format, uint8_t* destination, unsigned count, unsigned channelMask) const;

  // The array of one channel (index 0 R ... 4 L), null when absent.
  uint16_t* array(unsigned channelIndex) const { return channelIndex < 5 ? arrays_[channelIndex] : nullptr; }
  unsigned count() const { return count_; }

 private:
  std::unique_ptr<uint16_t[]> block_;
  size_t capacity_ = 0;
  uint16_t* arrays_[5] = {};
  unsigned count_ = 0;
};

}  // namespace Tarnwick::Util
