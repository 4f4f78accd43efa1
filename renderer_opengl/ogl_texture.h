// The renderer's textures: GL texture objects of three kinds (2D,
// rectangle, cube map), created empty with a pixel format, a size and
// creation flags and filled from images, or wrapping a texture loaded from
// a DDS file. The sampler setters apply their GL state at once and record
// the value the getters report.
#pragma once

#include <GL/gl.h>

#include <string>

#include "renderer_opengl/ogl.h"
#include "util/image/pixel_format.h"

namespace Tarnwick::Renderer_OpenGL {

class cOGLTextureBuffer : public cTextureBuffer, public cOGLResource {
 public:
  ~cOGLTextureBuffer() override;

  bool isResident() override;
  int filter() override { return filter_; }
  void filterSet(int filter) override;
  int wrap(int axis) override { return axis >= 0 && axis < 3 ? wrap_[axis] : 0; }
  void wrapSet(int axis, int mode) override;
  cColour borderColour() override { return borderColour_; }
  void borderColourSet(const cColour& colour) override;
  int anisotropy() override { return anisotropy_; }
  void anisotropySet(int anisotropy) override;

  // The GL side, which effects bind by.
  virtual int faceCount() const = 0;
  virtual GLenum glTarget() const = 0;
  // Face i: GL_TEXTURE_CUBE_MAP_POSITIVE_X + i (+X, -X, +Y, -Y, +Z, -Z) for
  // a cube map, else the texture's target.
  virtual GLenum glFaceTarget(int face) const = 0;
  // The part of an image that feeds face i.
  virtual int faceIndex(int face) const = 0;

  GLuint texture() const { return texture_; }
  // The DDS file a loaded texture came from; empty for created ones.
  const std::string& name() const { return name_; }
  // 0 for loaded textures.
  int pixelFormat() const { return pixelFormat_; }
  int flags() const { return flags_; }

 protected:
  // A new GL texture of `pixelFormat` made with creation flags `flags`.
  cOGLTextureBuffer(cOGL* renderer, int pixelFormat, int flags);
  // Over `texture`, loaded from the file `name`.
  cOGLTextureBuffer(cOGL* renderer, const std::string& name, GLuint texture);
  // Binds the texture to its target.
  void bind() const;
  // The texture goes with the renderer's context; the setters then only
  // record.
  void rendererDetached() override { texture_ = 0; }

  int pixelFormat_;
  int flags_;
  std::string name_;
  GLuint texture_ = 0;
  int filter_ = 0;
  int wrap_[3] = {};
  cColour borderColour_{0, 0, 0, 0};
  int anisotropy_ = 0;
};

class cOGLTextureBufferImage : public cOGLTextureBuffer {
 public:
  // Uploads the image's parts and levels into the storage the texture has.
  // The image must have the texture's size and a pixel format of the same
  // GL layout; any other is logged and not uploaded.
  void fill(const cRefPtr<Util::cImage>& image) override;
  // Level 0 of a texture of one face, from an uncompressed image of the
  // same GL layout.
  void fillRect(const cRefPtr<Util::cImage>& image, const Base::cBounds2<int>& rect) override;
  int byteSize() override { return byteSize_; }
  int width() override { return width_; }
  int height() override { return height_; }
  int depth() override { return 1; }
  // A new target drawing into the texture, for textures made with
  // kTextureRenderTarget; null otherwise or when none can be made.
  cRefPtr<cTarget> image() override;

  // The default sampler state of the kind, then storage for every face
  // and level (the kinds set their own state and call this); false, with
  // the refusal logged, when GL has no memory for the storage.
  virtual bool stateReset();

  GLenum internalFormat() const { return internalFormat_; }

 protected:
  cOGLTextureBufferImage(cOGL* renderer, int pixelFormat, int width, int height, int flags)
      : cOGLTextureBuffer(renderer, pixelFormat, flags), width_(width), height_(height) {}
  cOGLTextureBufferImage(cOGL* renderer, const std::string& name, GLuint texture, int width, int height)
      : cOGLTextureBuffer(renderer, name, texture), width_(width), height_(height) {}
  int width_, height_;
  int byteSize_ = 0;
  GLenum internalFormat_ = 0;
};

// GL_TEXTURE_2D: wraps as set, border colour, mipmaps by flag.
class cOGLTextureBufferImage2D : public cOGLTextureBufferImage {
 public:
  cOGLTextureBufferImage2D(cOGL* renderer, int pixelFormat, int width, int height, int flags)
      : cOGLTextureBufferImage(renderer, pixelFormat, width, height, flags) {}
  cOGLTextureBufferImage2D(cOGL* renderer, const std::string& name, GLuint texture, int width, int height)
      : cOGLTextureBufferImage(renderer, name, texture, width, height) {}

  bool stateReset() override;
  int faceCount() const override { return 1; }
  GLenum glTarget() const override { return GL_TEXTURE_2D; }
  GLenum glFaceTarget(int) const override { return GL_TEXTURE_2D; }
  int faceIndex(int) const override { return 0; }
};

// A volume loaded from a DDS file: the 2D kind over a GL_TEXTURE_3D.
class cOGLTextureBufferImageVolume final : public cOGLTextureBufferImage2D {
 public:
  cOGLTextureBufferImageVolume(cOGL* renderer, const std::string& name, GLuint texture, int width, int height)
      : cOGLTextureBufferImage2D(renderer, name, texture, width, height) {}

  GLenum glTarget() const override { return GL_TEXTURE_3D; }
  GLenum glFaceTarget(int) const override { return GL_TEXTURE_3D; }
};

// GL_TEXTURE_RECTANGLE_ARB: any size, always linear, clamped, no border.
class cOGLTextureBufferImageRect final : public cOGLTextureBufferImage {
 public:
  cOGLTextureBufferImageRect(cOGL* renderer, int pixelFormat, int width, int height, int flags)
      : cOGLTextureBufferImage(renderer, pixelFormat, width, height, flags) {}
  cOGLTextureBufferImageRect(cOGL* renderer, const std::string& name, GLuint texture, int width, int height)
      : cOGLTextureBufferImage(renderer, name, texture, width, height) {}

  void filterSet(int filter) override;
  void wrapSet(int, int) override {}
  void borderColourSet(const cColour&) override {}
  bool stateReset() override;
  int faceCount() const override { return 1; }
  GLenum glTarget() const override { return GL_TEXTURE_RECTANGLE_ARB; }
  GLenum glFaceTarget(int) const override { return GL_TEXTURE_RECTANGLE_ARB; }
  int faceIndex(int) const override { return 0; }
};

// GL_TEXTURE_CUBE_MAP: six faces from image parts 1 to 6 (-X, +X, -Y, +Y,
// -Z, +Z), clamped to the edge on every axis.
class cOGLTextureBufferImageCube final : public cOGLTextureBufferImage {
 public:
  cOGLTextureBufferImageCube(cOGL* renderer, int pixelFormat, int width, int height, int flags)
      : cOGLTextureBufferImage(renderer, pixelFormat, width, height, flags) {}
  cOGLTextureBufferImageCube(cOGL* renderer, const std::string& name, GLuint texture, int width, int height)
      : cOGLTextureBufferImage(renderer, name, texture, width, height) {}

  int wrap(int) override { return 1; }
  void wrapSet(int, int) override {}
  bool stateReset() override;
  int faceCount() const override { return 6; }
  GLenum glTarget() const override { return GL_TEXTURE_CUBE_MAP; }
  GLenum glFaceTarget(int face) const override { return GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face); }
  int faceIndex(int face) const override {
    static constexpr int kParts[6] = {2, 1, 4, 3, 6, 5};
    return face >= 0 && face < 6 ? kParts[face] : 0;
  }
};

// The GL internal format of textures of a pixel format.
GLenum textureInternalFormat(int pixelFormat);

// How rows of a pixel format travel between memory and GL. The formats GL
// has no layout for (alpha before luminance) are converted row by row into
// `convert` on the way in; formats without an entry go in as BGRA bytes.
// `readable`: glReadPixels gives the rows back as they stand. Not so for
// luminance, which GL reads back as the sum of red, green and blue, nor for
// converted or unlisted formats: those are read through the converter.
struct tPixelTransfer {
  GLenum format = GL_BGRA, type = GL_UNSIGNED_BYTE;
  bool readable = false;
  int convert = Util::ePixelFormatNone;
};
tPixelTransfer pixelTransfer(int pixelFormat);

}  // namespace Tarnwick::Renderer_OpenGL
