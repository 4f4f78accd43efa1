// Reading DDS files: the header, the format rules, the checks of what the
// header declares against the file, and the mirroring of every surface.
#include "renderer_opengl/dds_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "util/file/file.h"
#include "util/store/file_manager.h"
#include "util/system/log.h"

namespace Tarnwick::Renderer_OpenGL::nv_dds {

using Util::logError;

namespace {

// The 124-byte header that follows the magic "DDS ": the fields read, as
// byte offsets into it.
constexpr size_t kHeaderBytes = 124;
constexpr size_t kHeight = 8, kWidth = 12, kDepth = 20, kMipMapCount = 24, kPixelFlags = 76, kFourCC = 80,
                 kBitCount = 84, kCaps2 = 108;

constexpr uint32_t kPixelFourCC = 0x4;
constexpr uint32_t kPixelRGB = 0x40, kPixelRGBA = 0x41;
constexpr uint32_t kCaps2CubeMap = 0x200, kCaps2Volume = 0x200000;

// What GL takes in one upload (GLsizei).
constexpr uint64_t kSurfaceMax = 0x7fffffff;

uint32_t word(const uint8_t* header, size_t offset) {
  const uint8_t* p = header + offset;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Reads exactly `size` bytes; false when the file ends first.
bool readAll(Util::cFile& file, uint8_t* to, size_t size) {
  while (size) {
    const unsigned n = file.read(to, unsigned(std::min<size_t>(size, 1u << 30)));
    if (n == 0) return false;
    to += n;
    size -= n;
  }
  return true;
}

// Moves past `size` bytes; false when the file cannot.
bool skip(Util::cFile& file, uint64_t size) {
  while (size) {
    const uint64_t step = std::min<uint64_t>(size, 1u << 30);
    if (!file.seek(int(step), 1)) return false;
    size -= step;
  }
  return true;
}

int halved(int side) { return std::max(side / 2, 1); }
uint32_t halved(uint32_t side) { return std::max<uint32_t>(side / 2, 1); }

}  // namespace

void CSurface::rowsPad(size_t rowBytes, size_t pitch) {
  const size_t rows = size_t(height_) * size_t(depth_);
  std::vector<uint8_t> padded(rows * pitch, 0);
  for (size_t y = 0; y < rows; ++y) std::memcpy(padded.data() + y * pitch, pixels_.data() + y * rowBytes, rowBytes);
  pixels_.swap(padded);
}

void CDDSReader::clear() {
  format_ = 0;
  components_ = 0;
  compressed_ = cubemap_ = volume_ = valid_ = false;
  images_.clear();
}

size_t CDDSReader::sizeCompressed(int width, int height) const {
  const size_t blockBytes = format_ == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT ? 8 : 16;
  return size_t((width + 3) / 4) * size_t((height + 3) / 4) * blockBytes;
}

size_t CDDSReader::sizeUncompressed(int width, int height) const {
  return size_t(width) * size_t(height) * size_t(components_);
}

bool CDDSReader::load(const std::string& fileName) {
  clear();
  Util::cRefPtr<Util::cFile> file;
  try {
    file = Util::cFileManager::instance()->open(fileName.c_str(), "dds", Util::cStore::eOpenRead, 0);
  } catch (const Util::cFileException&) {
    return false;
  }
  return file && load(file.get(), fileName);
}

bool CDDSReader::load(Util::cFile* file, const std::string& name) {
  clear();
  if (!file) return false;
  uint8_t magic[4], header[kHeaderBytes];
  if (!readAll(*file, magic, sizeof magic) || std::memcmp(magic, "DDS ", 4) != 0) return false;
  if (!readAll(*file, header, sizeof header)) return false;

  const uint32_t caps2 = word(header, kCaps2);
  cubemap_ = (caps2 & kCaps2CubeMap) != 0;
  volume_ = (caps2 & kCaps2Volume) && word(header, kDepth) > 0;

  const uint32_t pixelFlags = word(header, kPixelFlags), bits = word(header, kBitCount);
  if (pixelFlags & kPixelFourCC) {
    const uint8_t* fourCC = header + kFourCC;
    if (std::memcmp(fourCC, "DXT1", 4) == 0) {
      format_ = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
      components_ = 3;
    } else if (std::memcmp(fourCC, "DXT3", 4) == 0) {
      format_ = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
      components_ = 4;
    } else if (std::memcmp(fourCC, "DXT5", 4) == 0) {
      format_ = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
      components_ = 4;
    } else {
      return false;
    }
    compressed_ = true;
  } else if (pixelFlags == kPixelRGBA && bits == 32) {
    format_ = GL_BGRA;
    components_ = 4;
  } else if (pixelFlags == kPixelRGB && bits == 32) {
    format_ = GL_BGRA;
    components_ = 4;
  } else if (pixelFlags == kPixelRGB && bits == 24) {
    format_ = GL_BGR;
    components_ = 3;
  } else if (bits == 8) {
    format_ = GL_LUMINANCE;
    components_ = 1;
  } else {
    return false;
  }

  // Only a volume has slices; the depth field of any other file is not
  // read.
  const uint32_t width = word(header, kWidth), height = word(header, kHeight);
  const uint32_t depth = volume_ ? word(header, kDepth) : 1;
  if (width < 1 || width > kSideMax || height < 1 || height > kSideMax || depth > kSideMax) return false;
  uint32_t chain = 1;
  for (uint32_t side = std::max({width, height, depth}); side > 1; side /= 2) ++chain;
  // Some tools write a generous count: the levels of the full chain are
  // read, and the ones past it (1 x 1 each) are skipped.
  const uint32_t declared = word(header, kMipMapCount);
  const uint32_t levels = std::min(std::max<uint32_t>(declared, 1), chain);
  if (declared > chain)
    logError("DDS file \"%s\" declares %u mipmap levels, its chain has %u: the rest are ignored\n", name.c_str(),
             unsigned(declared), unsigned(chain));

  // Everything the header declares must be in the file before anything is
  // allocated or read.
  const uint32_t images = cubemap_ ? 6 : 1;
  uint64_t need = 0;
  for (uint32_t w = width, h = height, d = depth, level = 0; level < levels;
       ++level, w = halved(w), h = halved(h), d = halved(d)) {
    const uint64_t bytes = uint64_t(surfaceSize(int(w), int(h))) * uint64_t(d);
    if (bytes > kSurfaceMax) return false;
    need += bytes;
  }
  const uint64_t at = file->tell(), size = file->size();
  if (at > size || need * uint64_t(images) > size - at) return false;
  // Each image's extra levels lie between it and the next one when the
  // file holds them all; a file that holds only the chains has them packed.
  uint64_t extra = 0;
  if (declared > chain) {
    extra = uint64_t(declared - chain) * uint64_t(surfaceSize(1, 1));
    if ((need + extra) * uint64_t(images) > size - at) extra = 0;
  }

  try {
    if (!surfacesRead(*file, int(width), int(height), int(depth), int(levels), int(images), extra)) {
      clear();
      return false;
    }
  } catch (const std::bad_alloc&) {
    clear();
    logError("DDS file \"%s\": no memory for its %llu bytes\n", name.c_str(),
             static_cast<unsigned long long>(need * uint64_t(images)));
    return false;
  }
  valid_ = true;
  return true;
}

bool CDDSReader::surfacesRead(Util::cFile& file, int width, int height, int depth, int levels, int images,
                              uint64_t extra) {
  const bool mirror = !cubemap_;
  images_.reserve(size_t(images));
  for (int image = 0; image < images; ++image) {
    int w = width, h = height, d = depth;
    CTexture texture(w, h, d, surfaceSize(w, h) * size_t(d));
    if (!readAll(file, texture.pixels(), texture.size())) return false;
    rowsAlign(texture);
    if (mirror) flip(texture);
    for (int level = 1; level < levels; ++level) {
      w = halved(w);
      h = halved(h);
      d = halved(d);
      CSurface& surface = texture.mipmaps().emplace_back(w, h, d, surfaceSize(w, h) * size_t(d));
      if (!readAll(file, surface.pixels(), surface.size())) return false;
      if (mirror) flip(surface);
    }
    images_.push_back(std::move(texture));
    if (!skip(file, extra)) return false;
  }
  return true;
}

void CDDSReader::rowsAlign(CTexture& texture) const {
  if (compressed_ || cubemap_ || volume_) return;
  const size_t rowBytes = size_t(texture.width()) * size_t(components_);
  const size_t pitch = (rowBytes + 3) & ~size_t(3);
  if (pitch != rowBytes) texture.rowsPad(rowBytes, pitch);
}

int CDDSReader::rowAlignment(int level) const {
  return level == 0 && !compressed_ && !cubemap_ && !volume_ ? 4 : 1;
}

void CDDSReader::flip(CSurface& surface) const {
  const int height = surface.height();
  const size_t slice = surface.size() / size_t(surface.depth());
  for (int z = 0; z < surface.depth(); ++z) {
    uint8_t* pixels = surface.pixels() + slice * size_t(z);
    if (!compressed_) {
      const size_t row = slice / size_t(height);
      for (int k = 0; k < height / 2; ++k)
        std::swap_ranges(pixels + row * size_t(k), pixels + row * size_t(k + 1),
                         pixels + row * size_t(height - 1 - k));
      continue;
    }
    // Whole block rows trade places, each block mirrored inside; the
    // partial block row of a height that is no multiple of 4, and a
    // middle row, stay where they are.
    const size_t blocks = size_t(surface.width() + 3) / 4;
    const size_t row = sizeCompressed(surface.width(), 4);
    const int rows = height / 4;
    auto mirrored = [&](uint8_t* at) {
      if (format_ == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT) flipBlocksDXT1(at, blocks);
      else if (format_ == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT) flipBlocksDXT3(at, blocks);
      else flipBlocksDXT5(at, blocks);
    };
    for (int j = 0; j < rows / 2; ++j) {
      uint8_t* top = pixels + row * size_t(j);
      uint8_t* bottom = pixels + row * size_t(rows - 1 - j);
      mirrored(top);
      mirrored(bottom);
      std::swap_ranges(top, top + row, bottom);
    }
  }
}

void CDDSReader::flipBlocksDXT1(uint8_t* blocks, size_t count) {
  // Colours in bytes 0 to 3; one byte of four 2-bit indices per row.
  for (uint8_t* block = blocks; count--; block += 8) {
    std::swap(block[4], block[7]);
    std::swap(block[5], block[6]);
  }
}

void CDDSReader::flipBlocksDXT3(uint8_t* blocks, size_t count) {
  // Four 16-bit rows of alpha, then a DXT1 colour block.
  for (uint8_t* block = blocks; count--; block += 16) {
    std::swap(block[0], block[6]);
    std::swap(block[1], block[7]);
    std::swap(block[2], block[4]);
    std::swap(block[3], block[5]);
    flipBlocksDXT1(block + 8, 1);
  }
}

void CDDSReader::flipBlocksDXT5(uint8_t* blocks, size_t count) {
  for (uint8_t* block = blocks; count--; block += 16) {
    flipAlphaDXT5(block);
    flipBlocksDXT1(block + 8, 1);
  }
}

void CDDSReader::flipAlphaDXT5(uint8_t* block) {
  uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= uint64_t(block[2 + i]) << (8 * i);
  uint64_t flipped = 0;
  for (int row = 0; row < 4; ++row) flipped |= ((bits >> (12 * row)) & 0xfff) << (12 * (3 - row));
  for (int i = 0; i < 6; ++i) block[2 + i] = uint8_t(flipped >> (8 * i));
}

}  // namespace Tarnwick::Renderer_OpenGL::nv_dds
