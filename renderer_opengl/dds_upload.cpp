// Handing a loaded DDS image to GL: every level as it stands, compressed
// data as the driver's compressed upload.
#include "platform/gl/gl_entry_points.h"
#include "renderer_opengl/dds_reader.h"

namespace Tarnwick::Renderer_OpenGL::nv_dds {

using Platform::GL::glExtensionQueries;

namespace {

// Rows as the level stores them, whatever an earlier upload left set.
void unpackRows(int alignment) {
  // GL keeps these settings between uploads, so they are set again for each level. Padded level 0
  // needs 4: a 24-bit row 3 pixels wide takes 9 bytes and is stored in 12. Packed rows need 1.
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
}

}  // namespace

bool CDDSReader::upload2D(int image, GLenum target) const {
  if (image < 0 || size_t(image) >= images_.size()) return false;
  // Asked before the first level goes up, so a refusal leaves the bound texture untouched.
  if (compressed_ && !glExtensionQueries.gl_ARB_texture_compression()) return false;
  const CTexture& texture = images_[size_t(image)];
  // The index serves both as GL's mipmap level and as the place in the chain, level 0 being the
  // texture itself.
  for (int level = 0; level < texture.levelCount(); ++level) {
    const CSurface& s = texture.level(level);
    unpackRows(rowAlignment(level));
    if (compressed_)
      glCompressedTexImage2DARB(target, level, format_, s.width(), s.height(), 0, GLsizei(s.size()), s.pixels());
    else
      glTexImage2D(target, level, components_, s.width(), s.height(), 0, format_, GL_UNSIGNED_BYTE, s.pixels());
  }
  return true;
}

bool CDDSReader::upload3D() const {
  if (images_.empty()) return false;
  if (compressed_ && !glExtensionQueries.gl_ARB_texture_compression()) return false;
  const CTexture& texture = images_[0];
  for (int level = 0; level < texture.levelCount(); ++level) {
    const CSurface& s = texture.level(level);
    // For a volume this is 1 at every level, since the reader pads no rows of a volume.
    unpackRows(rowAlignment(level));
    if (compressed_)
      glCompressedTexImage3DARB(GL_TEXTURE_3D, level, format_, s.width(), s.height(), s.depth(), 0,
                                GLsizei(s.size()), s.pixels());
    else
      glTexImage3D(GL_TEXTURE_3D, level, components_, s.width(), s.height(), s.depth(), 0, format_,
                   GL_UNSIGNED_BYTE, s.pixels());
  }
  return true;
}

}  // namespace Tarnwick::Renderer_OpenGL::nv_dds
