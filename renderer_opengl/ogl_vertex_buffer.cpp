// Vertex buffers: the fills and locks every kind shares, each kind's
// storage, and the factories.
#include "renderer_opengl/ogl_vertex_buffer.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "platform/gl/gl_entry_points.h"
#include "util/value/value_types.h"
#include "util/base/format.h"
#include "util/system/log.h"

namespace Tarnwick::Renderer_OpenGL {

using Platform::GL::glExtensionQueries;
using Util::logError;

// Vertex data lives in one of three kinds of storage: a system memory block per stream, blocks
// from a single pool given to GL as a vertex array range, or up to two GL buffer objects, one for
// static and one for dynamic streams. The fills end in fillBytes, which locks the stream, copies
// element by element at the stride the lock returned, and unlocks. lockedStream_ carries the lock
// between calls: a stream index, or the stream count when nothing is locked. The renderer's
// vertexBufferCreate passes requests to the factory it holds. A buffer object fixes its layout
// from this flag when constructed, so a later change leaves existing buffers as they are.
bool vertexBufferPackedLayout = false;

// ------------------------------------------------------------------ base

cOGLVertexBuffer::cOGLVertexBuffer(cOGL* renderer, const std::vector<tVertexStream>& format, int vertexCount)
    : cVertexBuffer(renderer),
      cOGLResource(renderer),
      format_(format),
      vertexCount_(vertexCount),
      lockedStream_(int(format.size())) {
  renderer->vertexBufferAdd(this);
}

// A null renderer means there is no list left to leave; otherwise this undoes the vertexBufferAdd
// of the constructor.
cOGLVertexBuffer::~cOGLVertexBuffer() {
  if (cOGL* owner = renderer()) owner->vertexBufferRemove(this);
}

// An index out of range gets a shared default stream, so the returned reference is valid for any
// index.
const tVertexStream& cOGLVertexBuffer::stream(unsigned index) {
  static const tVertexStream none;
  return index < format_.size() ? format_[index] : none;
}

// The index is not checked here. Callers test it first, as fillBytes does by placing the range
// test earlier in the same condition.
int cOGLVertexBuffer::elementSize(unsigned stream) const { return Renderer::vertexTypeSize(format_[stream].type); }

// With a component listed twice, the first stream wins. The -1 for an absent component becomes the
// result of fill.
int cOGLVertexBuffer::streamFind(int component) {
  for (size_t i = 0; i < format_.size(); ++i)
    if (format_[i].component == component) return int(i);
  return -1;
}

// The product fits an int because the factories refuse larger totals through formatBytes. For
// example, 100 vertices of a 12-byte and a 4-byte stream give 1600.
int cOGLVertexBuffer::byteSize() {
  int vertexBytes = 0;
  for (unsigned i = 0; i < format_.size(); ++i) vertexBytes += elementSize(i);
  return vertexCount_ * vertexBytes;
}

// The end of the range is ignored, so the caller must stay within the vertex count. `first` may
// equal that count, which gives an address one past the last element. Bad arguments are refused
// before an existing lock is touched.
bool cOGLVertexBuffer::lock(unsigned stream, unsigned first, unsigned, void** data, int* stride) {
  if (stream >= format_.size() || first > unsigned(vertexCount_) || !data || !stride) return false;
  // One stream at a time: a mapped buffer must not stay mapped behind the
  // new lock.
  if (locked()) unlock();
  lockedStream_ = int(stream);
  if (lockStream(stream, first, data, stride)) return true;
  // A failed lock must not count as held, or the next unlock would unmap a buffer that was never
  // mapped.
  lockedStream_ = streamCount();
  return false;
}

bool cOGLVertexBuffer::unlock() {
  if (!locked()) return false;
  // unlockStream reads lockedStream_ to find its buffer, so the index is cleared after the call
  // and not before.
  unlockStream();
  lockedStream_ = streamCount();
  return true;
}

// Writes vertices first to last - 1, with -1 for `last` meaning the end of the buffer. The source
// starts at its own element 0 whatever `first` is, and starts over after `period` elements: first
// 2, last 7 and period 2 read elements 0, 1, 0, 1, 0.
bool cOGLVertexBuffer::fillBytes(unsigned stream, const void* data, int size, unsigned first, int last,
                                 int sourceStride, int period) {
  // A source element wider than the stream's would overrun the vertex.
  if (stream >= format_.size() || !data || period < 0 || size > elementSize(stream)) return false;
  if (last == -1) last = vertexCount_;
  // Compared in 64 bits, since a mixed unsigned comparison would turn a negative `last` into a
  // huge value and let it through.
  if (int64_t(first) > last || last > vertexCount_) return false;
  // An empty range succeeds without locking, so a lock already held survives it. A fill that does
  // copy ends that lock.
  if (int64_t(first) == last) return true;
  if (sourceStride == 0) sourceStride = size;
  // Zero means no repetition: the period becomes the length of the range, which needs `last`
  // already resolved from -1.
  if (period == 0) period = last - int(first);

  void* address = nullptr;
  int stride = 0;
  if (!lock(stream, first, unsigned(last), &address, &stride)) return false;
  if (!address) {
    unlock();
    return false;
  }
  auto* to = static_cast<uint8_t*>(address);
  const auto* from = static_cast<const uint8_t*>(data);
  int k = 0;
  for (int vertex = int(first); vertex < last; ++vertex, to += stride) {
    // `size` may be less than the stream's element; the remaining bytes of the element are then
    // left untouched.
    std::memcpy(to, from + ptrdiff_t(k) * sourceStride, size_t(size));
    if (++k == period) k = 0;
  }
  unlock();
  return true;
}

// The result has three values: -1 when the format lacks the component, 0 when the fill is refused,
// 1 when it is done.
template <class T>
int cOGLVertexBuffer::fillByCode(int component, const T* data, unsigned first, int last, int sourceStride,
                                 int period) {
  const int stream = streamFind(component);
  if (stream < 0) return -1;
  return fillStream(unsigned(stream), data, first, last, sourceStride, period) ? 1 : 0;
}

// Defines the typed pair for one element type. The element size comes from T and not from the
// stream, so fillBytes has to compare the two.
#define TW_OGL_VERTEX_FILL_DEFINE(T)                                                                         \
  int cOGLVertexBuffer::fill(int component, const T* data, unsigned first, int last, int sourceStride,       \
                             int period) {                                                                   \
    return fillByCode(component, data, first, last, sourceStride, period);                                   \
  }                                                                                                          \
  bool cOGLVertexBuffer::fillStream(unsigned stream, const T* data, unsigned first, int last, int sourceStride, \
                                    int period) {                                                            \
    return fillBytes(stream, data, int(sizeof(T)), first, last, sourceStride, period);                       \
  }
TW_OGL_VERTEX_ELEMENTS(TW_OGL_VERTEX_FILL_DEFINE)
#undef TW_OGL_VERTEX_FILL_DEFINE

int cOGLVertexBuffer::fill(int component, const void* data, unsigned first, int last, int sourceStride, int) {
  // Untyped data carries no size of its own; fillStream takes it to be in the stream's own vertex
  // type.
  const int stream = streamFind(component);
  if (stream < 0) return -1;
  return fillStream(unsigned(stream), data, first, last, sourceStride, 0) ? 1 : 0;
}

bool cOGLVertexBuffer::fillStream(unsigned stream, const void* data, unsigned first, int last, int sourceStride,
                                  int period) {
  if (stream >= format_.size()) return false;
  // Single shorts have no typed fill; every other vertex type does.
  const int type = format_[stream].type;
  // A type of size 0 is refused below, as fillBytes would otherwise report success after copying
  // nothing.
  const int size = Renderer::vertexTypeSize(type);
  if (type == Util::kValueShort || size == 0) return false;
  return fillBytes(stream, data, size, first, last, sourceStride, period);
}

// --------------------------------------------------------- system memory

namespace {

// Bytes of one vertex of a format; -1 when `vertexCount` vertices of it do
// not fit an int, or the count is negative.
int64_t formatBytes(const std::vector<tVertexStream>& format, int vertexCount) {
  // Summed in 64 bits so that the product below cannot wrap before it is tested: 200,000,000
  // vertices of 12 bytes make 2,400,000,000, above the int limit of 2,147,483,647, and give -1.
  int64_t vertexBytes = 0;
  for (const tVertexStream& stream : format) vertexBytes += Renderer::vertexTypeSize(stream.type);
  if (vertexCount < 0 || vertexBytes * vertexCount > INT32_MAX) return -1;
  return vertexBytes;
}

// A block of memory per stream; none for a stream without bytes.
std::vector<tStreamBlock> systemBlocks(const std::vector<tVertexStream>& format, int vertexCount) {
  // The sizes are int products, so formatBytes must have accepted the format and count before this
  // is called.
  std::vector<tStreamBlock> blocks(format.size());
  for (size_t i = 0; i < format.size(); ++i) {
    blocks[i].byteSize = vertexCount * Renderer::vertexTypeSize(format[i].type);
    if (blocks[i].byteSize) blocks[i].data = new uint8_t[size_t(blocks[i].byteSize)];
  }
  return blocks;
}

}  // namespace

// Takes ownership of the blocks. The destructor releases them with delete[], so they must come
// from new uint8_t[] or be null by then.
cOGLVertexBufferArray::cOGLVertexBufferArray(cOGL* renderer, const std::vector<tVertexStream>& format,
                                             int vertexCount, std::vector<tStreamBlock> blocks)
    : cOGLVertexBuffer(renderer, format, vertexCount), blocks_(std::move(blocks)) {}

cOGLVertexBufferArray::~cOGLVertexBufferArray() {
  for (tStreamBlock& block : blocks_) delete[] block.data;
}

// The base lock has already checked `stream` and `first`. With 12-byte elements, first 10 gives an
// address 120 bytes into the block.
bool cOGLVertexBufferArray::lockStream(unsigned stream, unsigned first, void** data, int* stride) {
  const tStreamBlock& block = blocks_[stream];
  // Null for a stream without bytes, and for pool blocks after the renderer has detached.
  if (!block.data) return false;
  *stride = elementSize(stream);
  *data = block.data + size_t(first) * size_t(*stride);
  return true;
}

// ----------------------------------------------------------- pool memory

cOGLVertexBufferArrayVAR::cOGLVertexBufferArrayVAR(cOGL* renderer, const std::vector<tVertexStream>& format,
                                                   int vertexCount, std::vector<tStreamBlock> blocks,
                                                   cOGLVertexBufferFactoryArrayVAR* factory)
    : cOGLVertexBufferArray(renderer, format, vertexCount, std::move(blocks)), factory_(factory) {}

cOGLVertexBufferArrayVAR::~cOGLVertexBufferArrayVAR() {
  // The blocks are the pool's: back to it, and not freed again below.
  for (tStreamBlock& block : blocks_) {
    if (factory_) factory_->pool().free(block.data, block.byteSize);
    // The base destructor runs next and calls delete[] on every block, which does nothing for
    // null.
    block.data = nullptr;
  }
}

// The pool must not be touched from here on: with the factory null the destructor skips it, and
// with the blocks null every later lock or fill that needs memory fails.
void cOGLVertexBufferArrayVAR::rendererDetached() {
  factory_ = nullptr;
  for (tStreamBlock& block : blocks_) block.data = nullptr;
}

// Takes over `memory`, which the destructor frees through the pool's base address.
cOGLVertexBufferFactoryArrayVAR::cOGLVertexBufferFactoryArrayVAR(cOGL* renderer, void* memory, int size,
                                                                 unsigned int enableCap)
    : cOGLVertexBufferFactory(renderer), enableCap_(enableCap) {
  pool_.init(memory, size);
}

cOGLVertexBufferFactoryArrayVAR::~cOGLVertexBufferFactoryArrayVAR() {
  // GL must let go of the range before its memory is freed, hence this order.
  glVertexArrayRangeNV(0, nullptr);
  reportGlError();
  wglFreeMemoryNV(pool_.base());
  reportGlError();
}

// All streams go into the pool or none do. If one does not fit, the blocks already placed are
// returned and the whole buffer is built in system memory.
cOGLVertexBuffer* cOGLVertexBufferFactoryArrayVAR::create(const std::vector<tVertexStream>& format,
                                                          int vertexCount) {
  if (formatBytes(format, vertexCount) < 0) return nullptr;
  std::vector<tStreamBlock> blocks(format.size());
  bool placed = true;
  for (size_t i = 0; i < format.size() && placed; ++i) {
    blocks[i].byteSize = vertexCount * Renderer::vertexTypeSize(format[i].type);
    // A stream without bytes takes no block and does not count as a failure to place.
    if (!blocks[i].byteSize) continue;
    blocks[i].data = static_cast<uint8_t*>(pool_.allocate(blocks[i].byteSize));
    placed = blocks[i].data != nullptr;
  }
  if (placed) return new cOGLVertexBufferArrayVAR(renderer_, format, vertexCount, std::move(blocks), this);
  // A full pool: the buffer lives in system memory instead, without a word.
  for (const tStreamBlock& block : blocks) pool_.free(block.data, block.byteSize);
  // These blocks come from new[], so the buffer is of the plain array kind, whose destructor uses
  // delete[] and not the pool.
  return new cOGLVertexBufferArray(renderer_, format, vertexCount, systemBlocks(format, vertexCount));
}

std::unique_ptr<cOGLVertexBufferFactory> vertexBufferFactoryCreateVAR(cOGL* renderer) {
  if (!glExtensionQueries.gl_NV_vertex_array_range()) return nullptr;
  constexpr int kLargest = 64 << 20, kSmallest = 1 << 20;
  int size = kLargest;
  void* memory = nullptr;
  // Halves the request until one succeeds: 64 MiB, 32, 16, 8, 4, 2, 1. After 1 MiB fails, the size
  // drops below the smallest and no factory is made.
  while (!(memory = wglAllocateMemoryNV(size, 0.0f, 0.0f, 0.5f))) {
    size /= 2;
    if (size < kSmallest) return nullptr;
  }
  reportGlError();
  glVertexArrayRangeNV(size, memory);
  reportGlError();
  // With the second extension, the capability can be switched without the implicit flush that the
  // first one brings.
  const GLenum cap = glExtensionQueries.gl_NV_vertex_array_range2() ? GL_VERTEX_ARRAY_RANGE_WITHOUT_FLUSH_NV
                                                                     : GL_VERTEX_ARRAY_RANGE_NV;
  return std::make_unique<cOGLVertexBufferFactoryArrayVAR>(renderer, memory, size, cap);
}

// Running out of memory here throws std::bad_alloc, which vertexBufferCreate catches.
cOGLVertexBuffer* cOGLVertexBufferFactoryArray::create(const std::vector<tVertexStream>& format, int vertexCount) {
  if (formatBytes(format, vertexCount) < 0) return nullptr;
  return new cOGLVertexBufferArray(renderer_, format, vertexCount, systemBlocks(format, vertexCount));
}

// Needs no extension, so unlike the two other factory makers it has no null result.
std::unique_ptr<cOGLVertexBufferFactory> vertexBufferFactoryCreateArray(cOGL* renderer) {
  return std::make_unique<cOGLVertexBufferFactoryArray>(renderer);
}

// -------------------------------------------------------- buffer objects

namespace {

// A new GL buffer of `bytes` undefined bytes, left bound; 0 when GL has no
// memory for it.
GLuint arrayBufferMake(int bytes, GLenum usage) {
  GLuint name = 0;
  glGenBuffersARB(1, &name);
  glBindBufferARB(GL_ARRAY_BUFFER_ARB, name);
  // A null source reserves the storage without copying anything; the vertices arrive later through
  // locks.
  glBufferDataARB(GL_ARRAY_BUFFER_ARB, bytes, nullptr, usage);
  if (!storageOutOfMemory(Util::formatString("Vertex buffer of %d bytes", bytes).c_str())) return name;
  glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  glDeleteBuffersARB(1, &name);
  return 0;
}

}  // namespace

// Streams are grouped so that discard can replace the dynamic data without losing the static. Take
// 100 vertices with static streams of 12 and 8 bytes. Interleaved, they sit at offsets 0 and 12
// with stride 20; packed, at offsets 0 and 1200 with strides 12 and 8. Either way the static
// buffer has 2000 bytes.
cOGLVertexBufferVBO::cOGLVertexBufferVBO(cOGL* renderer, const std::vector<tVertexStream>& format, int vertexCount)
    : cOGLVertexBuffer(renderer, format, vertexCount), layout_(format.size()) {
  // Running sums of the static (0) and dynamic (1) group.
  int sums[2] = {0, 0};
  if (!vertexBufferPackedLayout) {
    // Interleaved: one vertex of the group after the other.
    for (unsigned i = 0; i < format_.size(); ++i) {
      int& sum = sums[format_[i].dynamic];
      layout_[i].offset = sum;
      sum += elementSize(i);
    }
    staticBytes_ = vertexCount_ * sums[0];
    streamBytes_ = vertexCount_ * sums[1];
    // A second pass, because the stride is the group's full vertex size, known once all its
    // elements are summed.
    for (unsigned i = 0; i < format_.size(); ++i) {
      layout_[i].stride = sums[format_[i].dynamic];
      layout_[i].bufferBytes = format_[i].dynamic ? streamBytes_ : staticBytes_;
    }
  } else {
    // Packed: each stream one block of its group's buffer.
    for (unsigned i = 0; i < format_.size(); ++i) {
      int& sum = sums[format_[i].dynamic];
      layout_[i].stride = elementSize(i);
      // Here the size covers this stream's block alone, while the interleaved layout records the
      // whole group's buffer.
      layout_[i].bufferBytes = vertexCount_ * layout_[i].stride;
      layout_[i].offset = sum;
      sum += layout_[i].bufferBytes;
    }
    // The packed sums already include the vertex count, so they are not multiplied again.
    staticBytes_ = sums[0];
    streamBytes_ = sums[1];
  }
  // A group without bytes gets no buffer. A group with bytes whose name comes back 0 was refused,
  // which create checks for.
  if (streamBytes_ > 0) streamBuffer_ = arrayBufferMake(streamBytes_, GL_STREAM_DRAW_ARB);
  if (staticBytes_ > 0) staticBuffer_ = arrayBufferMake(staticBytes_, GL_STATIC_DRAW_ARB);
  // Client arrays given by address must not read from a bound buffer.
  if (streamBuffer_ || staticBuffer_) glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  reportGlError();
}

cOGLVertexBufferVBO::~cOGLVertexBufferVBO() {
  // Without a device context the GL buffers went with the GL context.
  cOGL* owner = renderer();
  if (owner && owner->deviceContext()) owner->objectsDelete(cOGL::eGLObject::buffer, {staticBuffer_, streamBuffer_});
}

// The names mean nothing once the context is gone; zeroed, they also make discard return early.
void cOGLVertexBufferVBO::rendererDetached() { staticBuffer_ = streamBuffer_ = 0; }

bool cOGLVertexBufferVBO::lockStream(unsigned stream, unsigned first, void** data, int* stride) {
  const GLuint buffer = bufferOf(stream);
  if (!buffer) return false;
  // The whole buffer is mapped: the stream's elements lie between those of
  // the other streams of its group.
  glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
  // Mapped for writing only, so the holder of the lock must not read through the address. The
  // mapping outlasts the unbinding below and ends in unlockStream.
  auto* mapped = static_cast<uint8_t*>(glMapBufferARB(GL_ARRAY_BUFFER_ARB, GL_WRITE_ONLY_ARB));
  glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  reportGlError();
  if (!mapped) return false;
  // With offset 12 and stride 20, first 3 gives an address 72 bytes into the mapping.
  const tStreamLayout& layout = layout_[stream];
  *data = mapped + layout.offset + size_t(first) * size_t(layout.stride);
  *stride = layout.stride;
  return true;
}

void cOGLVertexBufferVBO::unlockStream() {
  glBindBufferARB(GL_ARRAY_BUFFER_ARB, bufferOf(unsigned(lockedStream_)));
  glUnmapBufferARB(GL_ARRAY_BUFFER_ARB);
  glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  reportGlError();
}

// Afterwards the contents of all dynamic streams are undefined and must be filled again; static
// streams keep theirs. Unlock a dynamic stream first, since new storage ends its mapping.
void cOGLVertexBufferVBO::discard() {
  if (streamBytes_ <= 0 || !streamBuffer_) return;
  // Fresh storage: draws still reading the old contents need not finish
  // before the rewrite.
  glBindBufferARB(GL_ARRAY_BUFFER_ARB, streamBuffer_);
  glBufferDataARB(GL_ARRAY_BUFFER_ARB, streamBytes_, nullptr, GL_STREAM_DRAW_ARB);
  glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  reportGlError();
}

cOGLVertexBuffer* cOGLVertexBufferFactoryVBO::create(const std::vector<tVertexStream>& format, int vertexCount) {
  if (formatBytes(format, vertexCount) < 0) return nullptr;
  auto* buffer = new cOGLVertexBufferVBO(renderer_, format, vertexCount);
  // Accepts a group that needs no bytes or has its buffer, so a buffer of zero vertices passes
  // with no GL storage at all.
  if ((buffer->streamBytes() <= 0 || buffer->streamBuffer()) && (buffer->staticBytes() <= 0 || buffer->staticBuffer()))
    return buffer;
  // Refused: it goes.
  const cRefPtr<cVertexBuffer> going(buffer);
  // Letting the reference go destroys the object, which also releases the one GL buffer that may
  // have been made.
  return nullptr;
}

std::unique_ptr<cOGLVertexBufferFactory> vertexBufferFactoryCreateVBO(cOGL* renderer) {
  if (!glExtensionQueries.gl_ARB_vertex_buffer_object()) return nullptr;
  return std::make_unique<cOGLVertexBufferFactoryVBO>(renderer);
}

// ------------------------------------------------------------ renderer

void cOGL::vertexBufferCreate(cRefPtr<cVertexBuffer>& out, const std::vector<tVertexStream>& format,
                              int vertexCount) {
  // Cleared first, so that a refusal or an exception leaves the caller with null and not an
  // earlier buffer.
  out = nullptr;
  // The kinds that keep vertices in memory of their own take it here.
  try {
    // A null from here, for a missing factory or a refused format, is passed on without the log
    // line below.
    out = vertexBufferFactory_ ? vertexBufferFactory_->create(format, vertexCount) : nullptr;
  } catch (const std::bad_alloc&) {
    logError("Vertex buffer of %d vertices not made: out of memory\n", vertexCount);
  }
}

}  // namespace Tarnwick::Renderer_OpenGL
