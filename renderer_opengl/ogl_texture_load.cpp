// Textures loaded from DDS files, kept by file name while they live, and
// the renderer's own textures told from others.
#include "platform/gl/gl_entry_points.h"
#include "renderer_opengl/dds_reader.h"
#include "renderer_opengl/ogl_texture.h"
#include "util/system/log.h"

namespace Tarnwick::Renderer_OpenGL {

using Util::logError;

void cOGL::textureNameDrop(unsigned int texture) {
  activeEffects_.forEach([texture](cOGLResource* effect) { effect->textureGone(texture); });
}

cOGLTextureBuffer* cOGL::textureOwn(const cTextureBuffer* texture) const {
  if (!texture) return nullptr;
  return static_cast<cOGLTextureBuffer*>(textureBuffers_.find([texture](cOGLResource* resource) {
    return static_cast<const cTextureBuffer*>(static_cast<cOGLTextureBuffer*>(resource)) == texture;
  }));
}

void cOGL::textureLoad(cRefPtr<cTextureBuffer>& out, const std::string& fileName) {
  out = nullptr;
  // Every created texture has the empty name.
  if (fileName.empty()) return;
  if (cOGLResource* loaded = textureBuffers_.find([&](cOGLResource* resource) {
        return static_cast<cOGLTextureBuffer*>(resource)->name() == fileName;
      })) {
    out = static_cast<cOGLTextureBuffer*>(loaded);
    return;
  }

  nv_dds::CDDSReader reader;
  if (!reader.load(fileName)) {
    logError("    Failed to load \"%s\"\n", fileName.c_str());
    return;
  }
  const nv_dds::CTexture& image = reader.images()[0];
  const int width = image.width(), height = image.height(), levels = image.levelCount();
  GLuint name = 0;
  glGenTextures(1, &name);

  cOGLTextureBufferImage* texture = nullptr;
  if (reader.cubemap()) {
    glBindTexture(GL_TEXTURE_CUBE_MAP, name);
    for (int face = 0; face < 6; ++face)
      if (!reader.upload2D(face, GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face))) break;
    texture = new cOGLTextureBufferImageCube(this, fileName, name, width, height);
  } else if (reader.volume()) {
    glBindTexture(GL_TEXTURE_3D, name);
    reader.upload3D();
    texture = new cOGLTextureBufferImageVolume(this, fileName, name, width, height);
  } else if (height == 1) {
    // No texture object stands for a one-dimensional image.
    glDeleteTextures(1, &name);
    reportGlError();
    return;
  } else if (width == height || reader.compressed() || levels > 1) {
    // Rectangle textures take neither compressed data nor levels.
    glBindTexture(GL_TEXTURE_2D, name);
    reader.upload2D(0, GL_TEXTURE_2D);
    texture = new cOGLTextureBufferImage2D(this, fileName, name, width, height);
  } else {
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, name);
    reader.upload2D(0, GL_TEXTURE_RECTANGLE_ARB);
    texture = new cOGLTextureBufferImageRect(this, fileName, name, width, height);
  }
  // The texture is complete with the levels the file has, so that it
  // samples what was loaded whatever filter an effect leaves set; one level
  // takes the linear filter (GL's default minification wants levels).
  if (texture->glTarget() != GL_TEXTURE_RECTANGLE_ARB) {
    glTexParameteri(texture->glTarget(), GL_TEXTURE_MAX_LEVEL, levels - 1);
    if (levels == 1) glTexParameteri(texture->glTarget(), GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  }
  // A texture GL has no storage for is refused, and goes.
  const cRefPtr<cTextureBuffer> made(texture);
  if (storageOutOfMemory(("Texture \"" + fileName + "\"").c_str())) return;
  out = made;
}

}  // namespace Tarnwick::Renderer_OpenGL
