// The renderer's vertex buffers in three kinds of storage: GL buffer objects
// (static streams interleaved in one buffer, dynamic streams in another),
// blocks of the driver's vertex-array-range pool, and plain system memory;
// the factory of each kind; and the binding of a buffer's streams to the GL
// client arrays an effect pass reads.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "renderer_opengl/ogl.h"
#include "renderer_opengl/range_allocator.h"

namespace Tarnwick::Renderer_OpenGL {

// The element types the typed fills take, in the order of the interface.
#define TW_OGL_VERTEX_ELEMENTS(X) \
  X(cVertexBuffer::tVector4uc)    \
  X(cColour)                      \
  X(cVertexBuffer::tVector4s)     \
  X(cVertexBuffer::tVector3s)     \
  X(cVertexBuffer::tVector2s)     \
  X(cVector4<float>)              \
  X(cVector3<float>)              \
  X(cVector2<float>)              \
  X(float)

// One GL client array a pass enables, fed by a stream of the buffer.
// Attribute 0 is the position, 2 the normal, 3 and 4 the primary and
// secondary colours, 8 to 15 the texture coordinates of units 0 to 7; other
// attributes are kept but enable nothing.
struct tStreamMapping {
  int attribute = 0;
  unsigned int glType = 0;  // GLenum
  int componentCount = 0;
  int stream = 0;
  bool operator==(const tStreamMapping&) const = default;
};

// What GL is told of a value type's elements: component type and count
// (GL_BGRA for colours, whose bytes are stored blue first).
struct tVertexArrayType {
  int valueType;
  unsigned int glType;  // GLenum
  int componentCount;
};
extern const tVertexArrayType vertexArrayTypes[10];

// One mapping list per pass of an effect.
using tPassMappings = std::vector<std::vector<tStreamMapping>>;

class cOGLVertexBuffer : public cVertexBuffer, public cOGLResource {
 public:
  ~cOGLVertexBuffer() override;

#define TW_OGL_VERTEX_FILL_DECLARE(T)                                                                          \
  int fill(int component, const T* data, unsigned first, int last, int sourceStride, int period) override;     \
  bool fillStream(unsigned stream, const T* data, unsigned first, int last, int sourceStride, int period) override;
  TW_OGL_VERTEX_ELEMENTS(TW_OGL_VERTEX_FILL_DECLARE)
#undef TW_OGL_VERTEX_FILL_DECLARE
  int fill(int component, const void* data, unsigned first, int last, int sourceStride, int unused) override;
  bool fillStream(unsigned stream, const void* data, unsigned first, int last, int sourceStride,
                  int period) override;

  int streamCount() override { return int(format_.size()); }
  // A default record for an index beyond the streams.
  const tVertexStream& stream(unsigned index) override;
  // False for a stream index beyond the streams or first beyond the vertex
  // count; `last` is not read. A lock replaces the one before.
  bool lock(unsigned stream, unsigned first, unsigned last, void** data, int* stride) override;
  // False when nothing is locked.
  bool unlock() override;
  void discard() override {}
  int streamFind(int component) override;
  int byteSize() override;

  // Enables the GL client arrays that pass `pass` of `effect` reads from
  // this buffer, and disables them again.
  virtual void bind(cOGLEffect* effect, int pass) = 0;
  virtual void unbind(cOGLEffect* effect, int pass) = 0;

  int vertexCount() const { return vertexCount_; }
  // Bytes of one element of a stream.
  int elementSize(unsigned stream) const;

  // The arrays of a pass of an effect, matched once per effect and kept;
  // empty for a pass beyond the effect's passes when it was matched.
  const std::vector<tStreamMapping>& mappingFind(cOGLEffect* effect, int pass);
  // Matches every pass's stream bindings with this buffer's streams,
  // logging each binding no stream can feed.
  void updateMapping(tPassMappings& out, cOGLEffect* effect);
  bool mappingHas(int effectId) const { return mappings_.count(effectId) != 0; }
  static void arrayEnable(const tStreamMapping& mapping, const void* pointer, int stride);
  static void arrayDisable(const tStreamMapping& mapping);

 protected:
  // Forgets what was matched for the ids: their effects are gone, and later
  // effects may take the ids.
  void effectsGone(const std::vector<int>& effectIds) override;

  // Joins the renderer's vertex buffers.
  cOGLVertexBuffer(cOGL* renderer, const std::vector<tVertexStream>& format, int vertexCount);

  // The lock of each kind, after the checks: the address of element
  // `first` of the stream and the distance to the next; false when the
  // storage cannot be reached.
  virtual bool lockStream(unsigned stream, unsigned first, void** data, int* stride) = 0;
  virtual void unlockStream() = 0;
  bool locked() const { return lockedStream_ != int(format_.size()); }

  std::vector<tVertexStream> format_;
  int vertexCount_;
  int lockedStream_;
  std::map<int, tPassMappings> mappings_;  // by effect id

 private:
  // Writes vertices first .. last - 1 of a stream from elements of
  // `elementSize` bytes, repeating the first `period` source elements.
  bool fillBytes(unsigned stream, const void* data, int elementSize, unsigned first, int last, int sourceStride,
                 int period);
  template <class T>
  int fillByCode(int component, const T* data, unsigned first, int last, int sourceStride, int period);
};

// ------------------------------------------------------------ system memory

// A stream's storage in memory: its elements packed one after the other.
struct tStreamBlock {
  int byteSize = 0;
  uint8_t* data = nullptr;
};

class cOGLVertexBufferArray : public cOGLVertexBuffer {
 public:
  // Takes the blocks, one per stream, made with new[].
  cOGLVertexBufferArray(cOGL* renderer, const std::vector<tVertexStream>& format, int vertexCount,
                        std::vector<tStreamBlock> blocks);
  ~cOGLVertexBufferArray() override;

  void bind(cOGLEffect* effect, int pass) override;
  void unbind(cOGLEffect* effect, int pass) override;

  const std::vector<tStreamBlock>& blocks() const { return blocks_; }

 protected:
  bool lockStream(unsigned stream, unsigned first, void** data, int* stride) override;
  void unlockStream() override {}

  std::vector<tStreamBlock> blocks_;
};

// ------------------------------------------------------------ pool memory

class cOGLVertexBufferFactoryArrayVAR;

// A buffer whose blocks lie in the pool of the factory that made it; they
// go back to the pool with the buffer.
class cOGLVertexBufferArrayVAR final : public cOGLVertexBufferArray {
 public:
  cOGLVertexBufferArrayVAR(cOGL* renderer, const std::vector<tVertexStream>& format, int vertexCount,
                           std::vector<tStreamBlock> blocks, cOGLVertexBufferFactoryArrayVAR* factory);
  ~cOGLVertexBufferArrayVAR() override;

  void bind(cOGLEffect* effect, int pass) override;
  void unbind(cOGLEffect* effect, int pass) override;

 private:
  // The pool goes with the renderer's factory: forget the blocks.
  void rendererDetached() override;

  cOGLVertexBufferFactoryArrayVAR* factory_;
};

// ---------------------------------------------------------- buffer objects

// Where a stream's elements lie in its GL buffer.
struct tStreamLayout {
  int bufferBytes = 0;
  int offset = 0;
  int stride = 0;
  bool operator==(const tStreamLayout&) const = default;
};

// Switches every buffer-object buffer made from then on to one block per
// stream in place of interleaved vertices. Off.
extern bool vertexBufferPackedLayout;

class cOGLVertexBufferVBO final : public cOGLVertexBuffer {
 public:
  // Lays the streams out and makes the GL buffers a group of streams
  // needs (none for a group without streams or without vertices).
  cOGLVertexBufferVBO(cOGL* renderer, const std::vector<tVertexStream>& format, int vertexCount);
  ~cOGLVertexBufferVBO() override;

  // Hands the stream buffer fresh storage.
  void discard() override;
  void bind(cOGLEffect* effect, int pass) override;
  void unbind(cOGLEffect* effect, int pass) override;

  const tStreamLayout& layout(unsigned stream) const { return layout_[stream]; }
  unsigned int staticBuffer() const { return staticBuffer_; }
  unsigned int streamBuffer() const { return streamBuffer_; }
  int staticBytes() const { return staticBytes_; }
  int streamBytes() const { return streamBytes_; }
  // The GL buffer a stream lives in.
  unsigned int bufferOf(unsigned stream) const { return format_[stream].dynamic ? streamBuffer_ : staticBuffer_; }

 private:
  bool lockStream(unsigned stream, unsigned first, void** data, int* stride) override;
  void unlockStream() override;
  // The GL buffers went with the renderer's context.
  void rendererDetached() override;

  std::vector<tStreamLayout> layout_;
  unsigned int staticBuffer_ = 0, streamBuffer_ = 0;
  int staticBytes_ = 0, streamBytes_ = 0;
};

// ---------------------------------------------------------------- factories

class cOGLVertexBufferFactory {
 public:
  virtual ~cOGLVertexBufferFactory() = default;
  // A new buffer, not yet counted; null when the vertex count is negative
  // or the buffer's bytes do not fit an int.
  virtual cOGLVertexBuffer* create(const std::vector<tVertexStream>& format, int vertexCount) = 0;

  explicit cOGLVertexBufferFactory(cOGL* renderer) : renderer_(renderer) {}

 protected:
  cOGL* renderer_;
};

class cOGLVertexBufferFactoryArray final : public cOGLVertexBufferFactory {
 public:
  using cOGLVertexBufferFactory::cOGLVertexBufferFactory;
  cOGLVertexBuffer* create(const std::vector<tVertexStream>& format, int vertexCount) override;
};

class cOGLVertexBufferFactoryVBO final : public cOGLVertexBufferFactory {
 public:
  using cOGLVertexBufferFactory::cOGLVertexBufferFactory;
  cOGLVertexBuffer* create(const std::vector<tVertexStream>& format, int vertexCount) override;
};

// Carves buffers out of one block of driver memory registered as the
// vertex array range; a buffer that does not fit goes to system memory.
// Outlives every buffer it made.
class cOGLVertexBufferFactoryArrayVAR final : public cOGLVertexBufferFactory {
 public:
  cOGLVertexBufferFactoryArrayVAR(cOGL* renderer, void* memory, int size, unsigned int enableCap);
  ~cOGLVertexBufferFactoryArrayVAR() override;
  cOGLVertexBuffer* create(const std::vector<tVertexStream>& format, int vertexCount) override;

  cRangeAllocator& pool() { return pool_; }
  unsigned int enableCap() const { return enableCap_; }

 private:
  cRangeAllocator pool_;
  unsigned int enableCap_;  // GLenum
};

// The makers, tried in this order: buffer objects (null without
// GL_ARB_vertex_buffer_object), the pool (null without
// GL_NV_vertex_array_range or when no pool of 1 MiB or more can be had),
// system memory (always).
std::unique_ptr<cOGLVertexBufferFactory> vertexBufferFactoryCreateVBO(cOGL* renderer);
std::unique_ptr<cOGLVertexBufferFactory> vertexBufferFactoryCreateVAR(cOGL* renderer);
std::unique_ptr<cOGLVertexBufferFactory> vertexBufferFactoryCreateArray(cOGL* renderer);

}  // namespace Tarnwick::Renderer_OpenGL
