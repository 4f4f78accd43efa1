// The renderer's index buffers, 16 or 32 bits an index, in a GL element
// buffer or in system memory, and their factories.
#pragma once

#include <cstdint>
#include <memory>

#include "renderer_opengl/ogl.h"

namespace Tarnwick::Renderer_OpenGL {

class cOGLIndexBuffer : public cIndexBuffer, public cOGLResource {
 public:
  ~cOGLIndexBuffer() override;

  // Indices first .. last - 1; false, with nothing written, for a range
  // outside the buffer, a null source or storage that cannot be mapped.
  bool fill(const uint32_t* data, unsigned first, int last, int sourceStride) override;
  bool fill(const uint16_t* data, unsigned first, int last, int sourceStride) override;
  bool fill(const uint8_t* data, unsigned first, int last, int sourceStride) override;
  // False when nothing is locked.
  bool unlock() override;
  int byteSize() override { return indexSize_ * indexCount_; }

  // GL_UNSIGNED_SHORT or GL_UNSIGNED_INT.
  unsigned int indexType() const { return indexType_; }
  int indexSize() const { return indexSize_; }
  int indexCount() const { return indexCount_; }
  // What a draw call that starts at index `first` takes as its indices:
  // an address, or a byte offset into the element buffer it binds.
  virtual const void* bind(int first) = 0;
  virtual void unbind() = 0;

 protected:
  // Joins the renderer's index buffers.
  cOGLIndexBuffer(cOGL* renderer, int indexCount, bool wide);

  virtual void unlockIndices() = 0;

  int indexCount_;
  bool locked_ = false;
  int indexSize_;
  unsigned int indexType_;  // GLenum

 private:
  template <class T>
  bool fillFrom(const T* data, unsigned first, int last, int sourceStride);
};

class cOGLIndexBufferSimple final : public cOGLIndexBuffer {
 public:
  cOGLIndexBufferSimple(cOGL* renderer, int indexCount, bool wide);

  // The start of the storage, whatever `first` is.
  bool lock(unsigned first, unsigned last, void** data) override;
  const void* bind(int first) override { return data_.get() + size_t(first) * size_t(indexSize_); }
  void unbind() override {}

 private:
  void unlockIndices() override {}

  std::unique_ptr<uint8_t[]> data_;
};

class cOGLIndexBufferVBO final : public cOGLIndexBuffer {
 public:
  cOGLIndexBufferVBO(cOGL* renderer, int indexCount, bool wide);
  ~cOGLIndexBufferVBO() override;

  // Maps the whole buffer write-only; false when it cannot be mapped.
  bool lock(unsigned first, unsigned last, void** data) override;
  const void* bind(int first) override;
  void unbind() override;

  unsigned int buffer() const { return buffer_; }

 private:
  void unlockIndices() override;
  // The GL buffer went with the renderer's context.
  void rendererDetached() override { buffer_ = 0; }

  unsigned int buffer_ = 0;  // GL name
};

class cOGLIndexBufferFactory {
 public:
  virtual ~cOGLIndexBufferFactory() = default;
  // A new buffer, not yet counted; null for a negative count or one whose
  // bytes do not fit an int. `reserved` is not read.
  virtual cOGLIndexBuffer* create(int reserved, int indexCount, bool wide) = 0;

  explicit cOGLIndexBufferFactory(cOGL* renderer) : renderer_(renderer) {}

 protected:
  cOGL* renderer_;
};

class cOGLIndexBufferFactorySimple final : public cOGLIndexBufferFactory {
 public:
  using cOGLIndexBufferFactory::cOGLIndexBufferFactory;
  cOGLIndexBuffer* create(int reserved, int indexCount, bool wide) override;
};

class cOGLIndexBufferFactoryVBO final : public cOGLIndexBufferFactory {
 public:
  using cOGLIndexBufferFactory::cOGLIndexBufferFactory;
  cOGLIndexBuffer* create(int reserved, int indexCount, bool wide) override;
};

// Element buffers, null without GL_ARB_vertex_buffer_object; system memory,
// always.
std::unique_ptr<cOGLIndexBufferFactory> indexBufferFactoryCreateVBO(cOGL* renderer);
std::unique_ptr<cOGLIndexBufferFactory> indexBufferFactoryCreateSimple(cOGL* renderer);

}  // namespace Tarnwick::Renderer_OpenGL
