// Created and loaded textures: storage, sampler state, and filling from
// images.
#include "renderer_opengl/ogl_texture.h"

#include <algorithm>
#include <climits>
#include <new>
#include <vector>

#include "platform/gl/gl_entry_points.h"
#include "renderer_opengl/ogl_target.h"
#include "util/image/image.h"
#include "util/base/format.h"
#include "util/image/pixel_format.h"
#include "util/system/log.h"

namespace Tarnwick::Renderer_OpenGL {

using namespace Util;
using Platform::GL::glExtensionQueries;

namespace {

// One extension brings the compressed upload calls, the other the DXT formats; both are needed.
// Storage and fill ask the same question, so they agree on whether a texture is compressed.
bool compressionSupported() {
  return glExtensionQueries.gl_ARB_texture_compression() && glExtensionQueries.gl_EXT_texture_compression_s3tc();
}

// Relies on the DXT formats having consecutive values from DXT1 to DXT5.
bool isCompressed(int pixelFormat) { return pixelFormat >= ePixelFormatDXT1 && pixelFormat <= ePixelFormatDXT5; }

// The unpack state every upload starts from: packed rows, bytes as they
// stand.
void unpackReset() {
  glPixelStorei(GL_UNPACK_SWAP_BYTES, 0);
  glPixelStorei(GL_UNPACK_LSB_FIRST, 0);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  // With GL's default alignment of 4, a row of three RGB pixels, 9 bytes, would be read as 12.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

}  // namespace

// Gives the GL format and type that describe a pixel format's bytes in memory, whether
// glReadPixels may write it directly, and the format to convert to first when GL cannot take the
// bytes as they are. Formats not listed, the compressed ones among them, get an empty result.
tPixelTransfer pixelTransfer(int pixelFormat) {
  constexpr bool readable = true;
  switch (pixelFormat) {
    case ePixelFormatR8G8B8: return {GL_RGB, GL_UNSIGNED_BYTE, readable};
    case ePixelFormatB8G8R8: return {GL_BGR, GL_UNSIGNED_BYTE, readable};
    case ePixelFormatR8G8B8A8:
    // The unused fourth byte of the X8 formats travels as alpha.
    case ePixelFormatR8G8B8X8: return {GL_RGBA, GL_UNSIGNED_BYTE, readable};
    case ePixelFormatB8G8R8A8:
    case ePixelFormatB8G8R8X8: return {GL_BGRA, GL_UNSIGNED_BYTE, readable};
    // 8_8_8_8 puts red in the word's top byte, the last in memory.
    case ePixelFormatA8B8G8R8: return {GL_RGBA, GL_UNSIGNED_INT_8_8_8_8, readable};
    case ePixelFormatR16G16B16: return {GL_RGB, GL_UNSIGNED_SHORT, readable};
    case ePixelFormatR16G16B16A16: return {GL_RGBA, GL_UNSIGNED_SHORT, readable};
    case ePixelFormatA8: return {GL_ALPHA, GL_UNSIGNED_BYTE, readable};
    case ePixelFormatA16: return {GL_ALPHA, GL_UNSIGNED_SHORT, readable};
    // Not marked readable: glReadPixels would add red, green and blue together to make luminance.
    // imageRead converts such formats from RGBA instead.
    case ePixelFormatL8: return {GL_LUMINANCE, GL_UNSIGNED_BYTE};
    case ePixelFormatL16: return {GL_LUMINANCE, GL_UNSIGNED_SHORT};
    // Red travels as luminance and green as alpha, matching the storage textureInternalFormat
    // picks for this format.
    case ePixelFormatR16G16: return {GL_LUMINANCE_ALPHA, GL_UNSIGNED_SHORT};
    // Luminance and alpha arrive as red and alpha: GL's luminance takes red.
    case ePixelFormatA8L8: return {GL_RGBA, GL_UNSIGNED_BYTE, false, ePixelFormatR8G8B8A8};
    case ePixelFormatA16L16: return {GL_RGBA, GL_UNSIGNED_SHORT, false, ePixelFormatR16G16B16A16};
    default: return {};
  }
}

// Decides both the storage made in stateReset and which images fit it later, since formatFits
// compares results of this function. Formats that share a result can fill each other's textures.
GLenum textureInternalFormat(int pixelFormat) {
  switch (pixelFormat) {
    case ePixelFormatR16G16B16A16: return GL_RGBA16;
    case ePixelFormatL8: return GL_LUMINANCE8;
    case ePixelFormatL16: return GL_LUMINANCE16;
    case ePixelFormatA8: return GL_ALPHA8;
    case ePixelFormatA8L8: return GL_LUMINANCE8_ALPHA8;
    case ePixelFormatA16L16:
    case ePixelFormatR16G16: return GL_LUMINANCE16_ALPHA16;
    case ePixelFormatDXT1:
    // Without driver support the storage is plain RGBA8. fill then refuses compressed images but
    // still takes uncompressed ones that map to RGBA8.
    case ePixelFormatDXT1A: return compressionSupported() ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT : GL_RGBA8;
    case ePixelFormatDXT3: return compressionSupported() ? GL_COMPRESSED_RGBA_S3TC_DXT3_EXT : GL_RGBA8;
    case ePixelFormatDXT5: return compressionSupported() ? GL_COMPRESSED_RGBA_S3TC_DXT5_EXT : GL_RGBA8;
    default: return GL_RGBA8;
  }
}

// ------------------------------------------------------------------- base

cOGLTextureBuffer::cOGLTextureBuffer(cOGL* renderer, int pixelFormat, int flags)
    : cTextureBuffer(renderer), cOGLResource(renderer), pixelFormat_(pixelFormat), flags_(flags) {
  // This only reserves a name. The storage comes from stateReset, which the factory methods call
  // once the object is built.
  glGenTextures(1, &texture_);
  reportGlError();
  renderer->textureBufferAdd(this);
}

cOGLTextureBuffer::cOGLTextureBuffer(cOGL* renderer, const std::string& name, GLuint texture)
    : cTextureBuffer(renderer), cOGLResource(renderer), pixelFormat_(0), flags_(0), name_(name), texture_(texture) {
  // The object takes over an existing GL name, and the destructor deletes it like a generated one.
  // With pixel format 0, formatFits refuses every image, so such a texture cannot be filled here.
  renderer->textureBufferAdd(this);
}

cOGLTextureBuffer::~cOGLTextureBuffer() {
  // Once detached, there is no renderer to take the texture off its list or delete the name.
  if (!renderer()) return;
  renderer()->textureBufferRemove(this);
  // The renderer drops the name before it is deleted, because GL may hand a deleted name out again
  // for another texture.
  if (texture_) renderer()->textureNameDrop(texture_);
  if (renderer()->deviceContext()) renderer()->objectsDelete(cOGL::eGLObject::texture, {texture_});
}

void cOGLTextureBuffer::bind() const { glBindTexture(glTarget(), texture_); }

bool cOGLTextureBuffer::isResident() {
  GLboolean resident = GL_FALSE;
  // The return value is the answer. GL writes to the array only when some texture is not resident,
  // so the local is not worth reading.
  return texture_ && glAreTexturesResident(1, &texture_, &resident);
}

void cOGLTextureBuffer::filterSet(int filter) {
  filter_ = filter;
  if (!texture_) return;
  bind();
  // A minifying filter that uses mipmaps makes a texture without the smaller levels incomplete, so
  // it is chosen only when the texture was created with them.
  const bool mipmapped = flags_ & Renderer::kTextureMipmaps;
  if (filter == 1) {
    glTexParameteri(glTarget(), GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(glTarget(), GL_TEXTURE_MIN_FILTER, mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  } else {
    glTexParameteri(glTarget(), GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Takes the nearest texel within each level but still blends between the two closest levels.
    glTexParameteri(glTarget(), GL_TEXTURE_MIN_FILTER, mipmapped ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST);
  }
  reportGlError();
}

void cOGLTextureBuffer::wrapSet(int axis, int mode) {
  static constexpr GLenum kAxes[3] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R};
  // Guards both wrap_ and kAxes, which have an entry for each of S, T and R only.
  if (axis < 0 || axis > 2) return;
  wrap_[axis] = mode;
  if (!texture_) return;
  bind();
  reportGlError();
  // Modes beyond the three named ones are GL's own enums.
  const GLint wrap = mode == 0 ? GL_REPEAT : mode == 1 ? GL_CLAMP_TO_EDGE : mode == 2 ? GL_MIRRORED_REPEAT : mode;
  glTexParameteri(glTarget(), kAxes[axis], wrap);
  reportGlError();
}

void cOGLTextureBuffer::borderColourSet(const cColour& colour) {
  borderColour_ = colour;
  if (!texture_) return;
  bind();
  // Maps 0 to 255 onto 0 to 1: the 127 used for the default border becomes about 0.498.
  const GLfloat rgba[4] = {colour.red / 255.0f, colour.green / 255.0f, colour.blue / 255.0f, colour.alpha / 255.0f};
  glTexParameterfv(glTarget(), GL_TEXTURE_BORDER_COLOR, rgba);
  reportGlError();
}

void cOGLTextureBuffer::anisotropySet(int anisotropy) {
  // GL's lowest value is 1, meaning no anisotropy, so 0 is taken as 1. The value is remembered
  // even when the driver lacks the extension.
  anisotropy_ = anisotropy == 0 ? 1 : anisotropy;
  if (texture_ && glExtensionQueries.gl_EXT_texture_filter_anisotropic()) {
    bind();
    glTexParameterf(glTarget(), GL_TEXTURE_MAX_ANISOTROPY_EXT, GLfloat(anisotropy_));
  }
  reportGlError();
}

// ------------------------------------------------------------------ image

bool cOGLTextureBufferImage::stateReset() {
  // A virtual call, so rectangle textures get their own filter rules. It works because stateReset
  // runs after construction, not from a constructor.
  filterSet(1);
  anisotropySet(1);
  bind();
  reportGlError();
  // Kept for the life of the storage: formatFits compares images with it, and compressed uploads
  // must name the same format.
  internalFormat_ = textureInternalFormat(pixelFormat_);
  if ((flags_ & Renderer::kTextureMipmapsAuto) && glExtensionQueries.gl_SGIS_generate_mipmap()) {
    // Set before any pixels arrive, because GL builds the smaller levels when level 0 changes.
    glTexParameteri(glTarget(), GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
    reportGlError();
  }
  uint64_t bytes = 0;
  for (int face = 0; face < faceCount(); ++face) {
    for (int w = width_, h = height_, level = 0;; ++level) {
      // Null data allocates the level and leaves its texels undefined. The format and type
      // describe no bytes here but still have to be a valid pair.
      glTexImage2D(glFaceTarget(face), level, GLint(internalFormat_), w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
      // Stops at the first level GL has no memory for; the factory method then lets the texture
      // go.
      if (storageOutOfMemory(Util::formatString("Texture of %dx%d", width_, height_).c_str())) return false;
      bytes += cPixelFormat::rowBytes(pixelFormat_, uint64_t(w) * uint64_t(h));
      // Each side halves until both are 1: an 8x2 texture gets 8x2, 4x1, 2x1 and 1x1. The max
      // keeps the shorter side from reaching 0.
      if (!(flags_ & Renderer::kTextureMipmaps) || (w == 1 && h == 1)) break;
      w = std::max(w / 2, 1);
      h = std::max(h / 2, 1);
    }
  }
  // The sum is 64-bit because large textures overflow an int: 16384x16384 at 8 bytes a pixel is
  // 2147483648, one more than INT_MAX.
  byteSize_ = int(std::min<uint64_t>(bytes, INT_MAX));
  return true;
}

bool cOGLTextureBufferImage2D::stateReset() {
  wrapSet(0, 0);
  wrapSet(1, 0);
  borderColourSet(cColour(127, 127, 127, 0));
  return cOGLTextureBufferImage::stateReset();
}

bool cOGLTextureBufferImageRect::stateReset() {
  // A rectangle texture clamps, whatever it is told.
  wrapSet(0, 1);
  wrapSet(1, 1);
  borderColourSet(cColour(127, 127, 127, 0));
  return cOGLTextureBufferImage::stateReset();
}

void cOGLTextureBufferImageRect::filterSet(int filter) {
  // The request is remembered, but GL is given linear filtering whatever it is. Rectangle textures
  // have no mipmaps, so no mipmap filter may be set.
  filter_ = filter;
  if (!texture_) return;
  bind();
  glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  reportGlError();
}

bool cOGLTextureBufferImageCube::stateReset() {
  bind();
  // Clamped so that sampling near the edge of a face does not wrap round to its opposite edge.
  // These go straight to GL, so wrap_ does not record them.
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  borderColourSet(cColour(0, 0, 0, 0));
  return cOGLTextureBufferImage::stateReset();
}

cRefPtr<cTarget> cOGLTextureBufferImage::image() {
  if (!(flags_ & Renderer::kTextureRenderTarget) || !renderer()) return nullptr;
  // Each call makes a new target with its own pixel buffer. The target holds a reference to this
  // texture, so the texture outlives it. The result is null when no pixel buffer can be had.
  return cOGLTargetTexture::create(renderer(), this);
}

// ------------------------------------------------------------------- fill

namespace {

// The part `rect` of an uncompressed raster into the same texels of one
// level of one face; the caller has checked that it lies inside both.
void rectUpload(GLenum target, int level, const cBounds2<int>& rect, int pixelFormat, const cImageRaster& raster) {
  const int width = rect.max.x - rect.min.x, height = rect.max.y - rect.min.y;
  const tPixelTransfer form = pixelTransfer(pixelFormat);
  const unsigned pixelBytes = cPixelFormat::bits(pixelFormat) / 8;
  // The direct path needs pixels GL understands and a pitch of whole pixels, because GL counts the
  // row length in pixels.
  if (form.convert == ePixelFormatNone && raster.pitch() % pixelBytes == 0) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(raster.pitch() / pixelBytes));
    // The skips move the read position inside the raster, so the data pointer stays at its start.
    // For a rect from (16,8) to (48,40), GL skips 8 rows and 16 pixels, then writes 32x32 texels
    // at (16,8).
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, rect.min.x);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, rect.min.y);
    glTexSubImage2D(target, level, rect.min.x, rect.min.y, width, height, form.format, form.type, raster.data());
    // Skips left set would shift the next upload from packed rows. Row length and alignment are
    // left for the caller's unpackReset.
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    return;
  }
  // Rows GL cannot take as they stand go through the converter into
  // packed rows.
  const int packed = form.convert == ePixelFormatNone ? pixelFormat : form.convert;
  // May throw when memory runs out; fill and fillRect catch it.
  std::vector<uint8_t> rows(size_t(cPixelFormat::rowBytes(packed, uint64_t(width))) * size_t(height));
  raster.rowsRead(packed, rows.data(), rect, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexSubImage2D(target, level, rect.min.x, rect.min.y, width, height, form.format, form.type, rows.data());
}

// One level of one face from a raster of `pixelFormat`; false when the
// raster is not width x height or its pixels do not cover it.
bool levelUpload(GLenum target, int level, int width, int height, GLenum internalFormat, int pixelFormat,
                 const cImageRaster& raster) {
  if (raster.width() != width || raster.height() != height || raster.pixelFormat() != pixelFormat ||
      !raster.data())
    return false;
  if (isCompressed(pixelFormat)) {
    // GL wants exactly the level's size, so a raster with spare bytes is accepted but only this
    // many are passed on.
    const uint64_t bytes = cPixelFormat::levelBytes(pixelFormat, uint64_t(width), uint64_t(height));
    if (raster.byteSize() < bytes) return false;
    glCompressedTexSubImage2DARB(target, level, 0, 0, width, height, internalFormat, GLsizei(bytes), raster.data());
    return true;
  }
  if (!raster.rowsValid()) return false;
  rectUpload(target, level, cBounds2<int>({0, 0}, {width, height}), pixelFormat, raster);
  return true;
}

// Whether an image of `format` can go into a texture of `pixelFormat` with
// storage of `internalFormat`; logged when not.
bool formatFits(int format, int pixelFormat, GLenum internalFormat) {
  // Matching storage is what counts, not the same pixel format: a B8G8R8 image fits an R8G8B8A8
  // texture, since both map to RGBA8. The second test drops uncompressed formats the converter
  // does not know.
  if (pixelFormat && textureInternalFormat(format) == internalFormat &&
      (isCompressed(format) || cPixelFormat::convertible(format)))
    return true;
  logError("Texture fill: a %s image does not fit a %s texture\n", cPixelFormat::name(format),
           cPixelFormat::name(pixelFormat));
  return false;
}

}  // namespace

void cOGLTextureBufferImage::fill(const cRefPtr<cImage>& image) {
  if (!image || !renderer() || !texture_) return;
  const int format = image->pixelFormat();
  const bool compressed = isCompressed(format);
  // Storage is made once, at creation: the image must match it.
  if (!formatFits(format, pixelFormat_, internalFormat_)) return;
  // Without driver support a DXT image maps to RGBA8 and can pass formatFits, so it is stopped
  // here before its blocks are sent.
  if (compressed && !compressionSupported()) {
    logError("Texture fill: the driver takes no compressed %s data\n", cPixelFormat::name(format));
    return;
  }
  // Every face is checked before the first upload, so an image lacking a part, or with one of the
  // wrong size, changes nothing.
  for (int face = 0; face < faceCount(); ++face) {
    const int part = faceIndex(face);
    // The level count is tested first, so that level 0 is not asked of a part without levels.
    if (image->levelCount(unsigned(part)) < 1 || image->raster(0, unsigned(part)).width() != width_ ||
        image->raster(0, unsigned(part)).height() != height_) {
      logError("Texture fill: the image has no %dx%d part %d\n", width_, height_, part);
      return;
    }
  }

  bind();
  // Unpack state belongs to the context, not the texture, so values left by earlier uploads would
  // apply here too.
  unpackReset();
  reportGlError();
  // Rows converted for GL take memory of their own: without it the fill
  // stops, and the texture keeps what it holds.
  try {
    for (int face = 0; face < faceCount(); ++face) {
      const int part = faceIndex(face);
      const int levels = image->levelCount(unsigned(part));
      for (int w = width_, h = height_, level = 0;; ++level) {
        if (!levelUpload(glFaceTarget(face), level, w, h, internalFormat_, format,
                         image->raster(unsigned(level), unsigned(part)))) {
          logError("Texture fill: level %d of part %d is no %dx%d %s raster\n", level, part, w, h,
                   cPixelFormat::name(format));
          // Ends this face only. Levels already uploaded stay, and the next face is still tried.
          break;
        }
        reportGlError();
        if (!(flags_ & Renderer::kTextureMipmaps) || w == 1 || h == 1 || level + 1 >= levels) break;
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
      }
    }
  } catch (const std::bad_alloc&) {
    logError("Texture fill: out of memory for a %dx%d %s image\n", width_, height_, cPixelFormat::name(format));
  }
  // rectUpload can leave a row length set, which would skew later uploads that expect packed rows.
  unpackReset();
  reportGlError();
}

void cOGLTextureBufferImage::fillRect(const cRefPtr<cImage>& image, const cBounds2<int>& rect) {
  if (!image || !renderer() || !texture_) return;
  const int format = image->pixelFormat();
  if (!formatFits(format, pixelFormat_, internalFormat_)) return;
  // A rect does not say which face it means, and compressed data comes in blocks that cannot be
  // cut at any pixel, so both are refused.
  if (faceCount() != 1 || isCompressed(format) || image->levelCount(0) < 1) {
    logError("Texture fill: no part of a %s image goes into a texture of %d faces\n", cPixelFormat::name(format),
             faceCount());
    return;
  }
  const cImageRaster& raster = image->raster(0, 0);
  // The max corner is exclusive: all of a 64x64 texture is (0,0)-(64,64). The same coordinates
  // serve image and texture, so the rect must lie inside both; a 32-wide image limits max.x to 32
  // even in a 64-wide texture.
  if (rect.min.x < 0 || rect.min.y < 0 || rect.max.x <= rect.min.x || rect.max.y <= rect.min.y ||
      rect.max.x > std::min(raster.width(), width_) || rect.max.y > std::min(raster.height(), height_) ||
      raster.pixelFormat() != format || !raster.data() || !raster.rowsValid()) {
    logError("Texture fill: no part (%d,%d)-(%d,%d) of a %dx%d image fits a %dx%d texture\n", rect.min.x, rect.min.y,
             rect.max.x, rect.max.y, raster.width(), raster.height(), width_, height_);
    return;
  }
  bind();
  unpackReset();
  reportGlError();
  try {
    // Only level 0 is read and written.
    rectUpload(glFaceTarget(0), 0, rect, format, raster);
  } catch (const std::bad_alloc&) {
    logError("Texture fill: out of memory for a %dx%d %s image\n", rect.max.x - rect.min.x, rect.max.y - rect.min.y,
             cPixelFormat::name(format));
  }
  reportGlError();
  unpackReset();
  reportGlError();
}

// ---------------------------------------------------------------- factory

void cOGL::textureCreate(cRefPtr<cTextureBuffer>& out, int pixelFormat, int width, int height, int flags) {
  // Cleared first, so every refusal below leaves the caller with null.
  out = nullptr;
  if (width < 1 || height < 1) {
    logError("textureCreate: no texture of %dx%d\n", width, height);
    return;
  }
  cOGLTextureBufferImage* texture;
  if (flags & Renderer::kTextureRectangle)
    texture = new cOGLTextureBufferImageRect(this, pixelFormat, width, height, flags);
  else
    texture = new cOGLTextureBufferImage2D(this, pixelFormat, width, height, flags);
  // The reference is taken before stateReset runs, so clearing out on failure is enough to let the
  // texture go.
  out = texture;
  // A texture GL has no storage for is refused.
  if (!texture->stateReset()) out = nullptr;
}

// Volume textures are not offered: the result is null for any size or format.
void cOGL::textureCreateVolume(cRefPtr<cTextureBuffer>& out, int, int, int, int, int) { out = nullptr; }

void cOGL::textureCreateCube(cRefPtr<cTextureBuffer>& out, int pixelFormat, int width, int height, int flags) {
  out = nullptr;
  if (width < 1 || height < 1) {
    logError("textureCreateCube: no texture of %dx%d\n", width, height);
    return;
  }
  auto* texture = new cOGLTextureBufferImageCube(this, pixelFormat, width, height, flags);
  // Held by out before stateReset, as in textureCreate, so a failure needs no separate clean-up.
  out = texture;
  // A texture GL has no storage for is refused.
  if (!texture->stateReset()) out = nullptr;
}

}  // namespace Tarnwick::Renderer_OpenGL
