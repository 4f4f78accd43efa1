// DirectDraw surface files as the renderer loads them into GL textures:
// DXT1, DXT3 and DXT5 blocks and uncompressed 32-, 24- and 8-bit pixels,
// with their mipmap chains, cube maps and volumes.
//
// Unlike the engine's image loader this reader keeps every level as the
// file stores it, for GL to take as it stands: compressed data is never
// decoded. Every surface except those of cube maps is mirrored top to
// bottom at load, the rows inside compressed 4 x 4 blocks included, since
// GL takes the bottom row first. Level 0 of a plain 2-D uncompressed image
// has its rows padded to 4 bytes; every other surface keeps packed rows.
//
// Everything the header declares is checked before a byte of pixels is
// allocated or read: sides of 1 to 32768 pixels, surfaces GL can take in
// one upload, and a file that holds every surface. Levels declared beyond
// the full chain down to 1 x 1 are logged and ignored: skipped where the
// file holds them, so that a cube map's next face starts where it does,
// and not looked for where it holds only the chains. Memory that cannot
// be had refuses the load. Loading reads no GL; the uploads need the
// renderer's context current.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Tarnwick::Util {
class cFile;
}

namespace Tarnwick::Renderer_OpenGL::nv_dds {

// One level: its size and its bytes (the slices of a volume one after the
// other).
class CSurface {
 public:
  CSurface() = default;
  CSurface(int width, int height, int depth, size_t size)
      : width_(width), height_(height), depth_(depth), pixels_(size) {}

  int width() const { return width_; }
  int height() const { return height_; }
  int depth() const { return depth_; }
  size_t size() const { return pixels_.size(); }
  uint8_t* pixels() { return pixels_.data(); }
  const uint8_t* pixels() const { return pixels_.data(); }
  // Pads every row to `pitch` bytes (the rows are packed `rowBytes` wide).
  void rowsPad(size_t rowBytes, size_t pitch);

 private:
  int width_ = 0, height_ = 0, depth_ = 0;
  std::vector<uint8_t> pixels_;
};

// An image: level 0, and levels 1, 2 ... in mipmaps().
class CTexture : public CSurface {
 public:
  using CSurface::CSurface;

  std::vector<CSurface>& mipmaps() { return mipmaps_; }
  const std::vector<CSurface>& mipmaps() const { return mipmaps_; }
  int levelCount() const { return 1 + int(mipmaps_.size()); }
  const CSurface& level(int i) const { return i == 0 ? *this : mipmaps_[size_t(i - 1)]; }

 private:
  std::vector<CSurface> mipmaps_;
};

class CDDSReader {
 public:
  // Through the file manager, with the default extension "dds". False when
  // the file is missing or is not a DDS file this reader takes.
  bool load(const std::string& fileName);
  // From an open file; `name` is what log lines call it.
  bool load(Util::cFile* file, const std::string& name = "");
  // Back to nothing loaded.
  void clear();

  // Upload image `image` (a cube map's face, in file order) with all its
  // levels into the texture bound to `target`; false when the driver cannot
  // take compressed data.
  bool upload2D(int image, GLenum target) const;
  // Image 0 of a volume into the texture bound to GL_TEXTURE_3D.
  bool upload3D() const;

  // GL_COMPRESSED_RGBA_S3TC_DXT1/3/5_EXT, GL_BGRA, GL_BGR or GL_LUMINANCE.
  GLenum format() const { return format_; }
  int components() const { return components_; }
  bool compressed() const { return compressed_; }
  bool cubemap() const { return cubemap_; }
  bool volume() const { return volume_; }
  bool valid() const { return valid_; }
  // Six for a cube map (+X, -X, +Y, -Y, +Z, -Z), else one.
  const std::vector<CTexture>& images() const { return images_; }

  // Bytes of one slice of a width x height level in the loaded format.
  size_t sizeCompressed(int width, int height) const;
  size_t sizeUncompressed(int width, int height) const;

  // Sides a file may declare.
  static constexpr int kSideMax = 32768;

  // The block flips: each 4 x 4 block of `count` mirrored top to bottom.
  static void flipBlocksDXT1(uint8_t* blocks, size_t count);
  static void flipBlocksDXT3(uint8_t* blocks, size_t count);
  static void flipBlocksDXT5(uint8_t* blocks, size_t count);
  // The alpha indices of one DXT5 block: four rows of four 3-bit indices in
  // bytes 2 to 7, row 0 lowest; the rows are put in reverse order.
  static void flipAlphaDXT5(uint8_t* block);

 private:
  size_t surfaceSize(int width, int height) const {
    return compressed_ ? sizeCompressed(width, height) : sizeUncompressed(width, height);
  }
  // Reads and mirrors the surfaces the checked header declares; false when
  // the file ends first. Throws std::bad_alloc when they cannot be held.
  // Reads the images one after the other, moving past `extra` bytes after
  // each.
  bool surfacesRead(Util::cFile& file, int width, int height, int depth, int levels, int images, uint64_t extra);
  // Pads level 0 of a plain 2-D uncompressed image to rows of 4 bytes.
  void rowsAlign(CTexture& texture) const;
  // Mirrors every slice of a surface top to bottom.
  void flip(CSurface& surface) const;
  // The unpack alignment the rows of level `level` need.
  int rowAlignment(int level) const;

  GLenum format_ = 0;
  int components_ = 0;
  bool compressed_ = false, cubemap_ = false, volume_ = false, valid_ = false;
  std::vector<CTexture> images_;
};

}  // namespace Tarnwick::Renderer_OpenGL::nv_dds
