/*
 * Makes, fills and binds lists of 16- or 32-bit indices, held either in a byte array or in a GL
 * element buffer. The fill overloads share one template that locks the storage, converts and
 * writes the indices, and unlocks. A buffer enters the renderer's list when constructed and leaves
 * it when destroyed, unless the renderer has detached it first. cOGL::indexBufferCreate goes
 * through the renderer's factory, and its caller gets null when there is no factory or the factory
 * refuses. The GL kind leaves its buffer bound just between bind and unbind.
 */
#include "renderer_opengl/ogl_index_buffer.h"

#include <cstring>
#include <new>

#include "platform/gl/gl_entry_points.h"
#include "util/base/format.h"
#include "util/system/log.h"

namespace Tarnwick::Renderer_OpenGL {

using Platform::GL::glExtensionQueries;
using Util::logError;

cOGLIndexBuffer::cOGLIndexBuffer(cOGL* renderer, int indexCount, bool wide)
    : cIndexBuffer(renderer),
      cOGLResource(renderer),
      indexCount_(indexCount),
      indexSize_(wide ? 4 : 2),
      indexType_(wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT) {
  // The list is joined before the derived constructor runs. If that one throws, as the
  // system-memory kind does when its array cannot be allocated, this base's destructor takes the
  // entry out again.
  renderer->indexBufferAdd(this);
}

cOGLIndexBuffer::~cOGLIndexBuffer() {
  // The owner is null once the renderer has detached its survivors; there is then no list to
  // leave.
  if (cOGL* owner = renderer()) owner->indexBufferRemove(this);
}

bool cOGLIndexBuffer::unlock() {
  if (!locked_) return false;
  unlockIndices();
  locked_ = false;
  return true;
}

// Writes entries first to last - 1, where a last of -1 means the end of the buffer. The stride is
// in bytes, and 0 means tightly packed values. Values are converted to the buffer's own width, so
// 70000 put into a 16-bit buffer is stored as 4464.
template <class T>
bool cOGLIndexBuffer::fillFrom(const T* data, unsigned first, int last, int sourceStride) {
  if (!data) return false;
  if (last == -1) last = indexCount_;
  // Widening first keeps the comparison signed. Compared as unsigned, a last of -2 would turn into
  // 4294967294 and pass both tests.
  if (int64_t(first) > last || last > indexCount_) return false;
  // An empty range succeeds without locking, so nothing is mapped for it.
  if (int64_t(first) == last) return true;
  if (sourceStride == 0) sourceStride = int(sizeof(T));
  void* storage = nullptr;
  if (!lock(first, unsigned(last), &storage)) return false;
  if (!storage) {
    unlock();
    return false;
  }
  const auto* from = reinterpret_cast<const uint8_t*>(data);
  // Both kinds of lock return the start of the whole storage, so i counts from there while the
  // source starts at its own first value. With first 4 and last 6, entries 4 and 5 come from
  // source values 0 and 1.
  for (int i = int(first); i < last; ++i, from += sourceStride) {
    T value;
    // Copied bytewise because a caller's stride may leave a value unaligned for its type.
    std::memcpy(&value, from, sizeof value);
    // A 16-bit buffer keeps the low bits of wider values.
    if (indexSize_ == 4)
      static_cast<uint32_t*>(storage)[i] = value;
    else
      static_cast<uint16_t*>(storage)[i] = uint16_t(value);
  }
  unlock();
  return true;
}

bool cOGLIndexBuffer::fill(const uint32_t* data, unsigned first, int last, int sourceStride) {
  return fillFrom(data, first, last, sourceStride);
}

bool cOGLIndexBuffer::fill(const uint16_t* data, unsigned first, int last, int sourceStride) {
  return fillFrom(data, first, last, sourceStride);
}

bool cOGLIndexBuffer::fill(const uint8_t* data, unsigned first, int last, int sourceStride) {
  return fillFrom(data, first, last, sourceStride);
}

// --------------------------------------------------------- system memory

cOGLIndexBufferSimple::cOGLIndexBufferSimple(cOGL* renderer, int indexCount, bool wide)
    : cOGLIndexBuffer(renderer, indexCount, wide), data_(new uint8_t[size_t(byteSize())]) {}

bool cOGLIndexBufferSimple::lock(unsigned, unsigned, void** data) {
  if (!data) return false;
  // The memory is there at all times, so a lock is no more than this flag, which lets the matching
  // unlock succeed.
  locked_ = true;
  *data = data_.get();
  return true;
}

cOGLIndexBuffer* cOGLIndexBufferFactorySimple::create(int, int indexCount, bool wide) {
  // The limit assumes 4 bytes an index for both widths. The largest count, 536870911, makes
  // 2147483644 bytes, which byteSize can still return as an int.
  if (indexCount < 0 || indexCount > INT32_MAX / 4) return nullptr;
  return new cOGLIndexBufferSimple(renderer_, indexCount, wide);
}

std::unique_ptr<cOGLIndexBufferFactory> indexBufferFactoryCreateSimple(cOGL* renderer) {
  return std::make_unique<cOGLIndexBufferFactorySimple>(renderer);
}

// ------------------------------------------------------- element buffers

cOGLIndexBufferVBO::cOGLIndexBufferVBO(cOGL* renderer, int indexCount, bool wide)
    : cOGLIndexBuffer(renderer, indexCount, wide) {
  glGenBuffersARB(1, &buffer_);
  glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, buffer_);
  // Storage is reserved without data, so its contents are undefined until a fill.
  glBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, byteSize(), nullptr, GL_STATIC_DRAW_ARB);
  // Without memory for it the buffer has none, and is refused.
  if (storageOutOfMemory(Util::formatString("Index buffer of %d bytes", byteSize()).c_str())) {
    glDeleteBuffersARB(1, &buffer_);
    // A zero name is how the factory learns of the refusal, and it makes a later lock fail.
    buffer_ = 0;
  }
  // Draws from client memory must not read from a bound element buffer.
  glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
  reportGlError();
}

cOGLIndexBufferVBO::~cOGLIndexBufferVBO() {
  // Without a device context the GL buffer went with the GL context.
  cOGL* owner = renderer();
  // The renderer deletes the name at once if its context is current and otherwise queues it, so
  // the destructor need not run with the context current.
  if (owner && owner->deviceContext()) owner->objectsDelete(cOGL::eGLObject::buffer, {buffer_});
}

bool cOGLIndexBufferVBO::lock(unsigned, unsigned, void** data) {
  if (!data || !buffer_) return false;
  // GL refuses to map a buffer that is already mapped, so an open lock is ended first; the address
  // it gave is no longer valid.
  if (locked_) unlock();
  glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, buffer_);
  // Write-only: the indices a fill does not reach keep their values.
  *data = glMapBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, GL_WRITE_ONLY_ARB);
  glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
  reportGlError();
  // After a failed mapping the buffer counts as unlocked, and unlock then has nothing to unmap.
  locked_ = *data != nullptr;
  return locked_;
}

void cOGLIndexBufferVBO::unlockIndices() {
  // Unmapping acts on the bound buffer, and lock left none bound.
  glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, buffer_);
  glUnmapBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB);
  glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
  reportGlError();
}

const void* cOGLIndexBufferVBO::bind(int first) {
  glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, buffer_);
  // With an element buffer bound, GL reads the pointer argument as a byte offset: index 6 of a
  // 16-bit buffer is offset 12. The buffer has to stay bound until the draw is done.
  return reinterpret_cast<const void*>(intptr_t(first) * indexSize_);
}

void cOGLIndexBufferVBO::unbind() { glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0); }

cOGLIndexBuffer* cOGLIndexBufferFactoryVBO::create(int, int indexCount, bool wide) {
  if (indexCount < 0 || indexCount > INT32_MAX / 4) return nullptr;
  auto* buffer = new cOGLIndexBufferVBO(renderer_, indexCount, wide);
  if (buffer->buffer()) return buffer;
  // Refused: it goes.
  const cRefPtr<cIndexBuffer> going(buffer);
  return nullptr;
}

std::unique_ptr<cOGLIndexBufferFactory> indexBufferFactoryCreateVBO(cOGL* renderer) {
  if (!glExtensionQueries.gl_ARB_vertex_buffer_object()) return nullptr;
  return std::make_unique<cOGLIndexBufferFactoryVBO>(renderer);
}

// ------------------------------------------------------------ renderer

void cOGL::indexBufferCreate(cRefPtr<cIndexBuffer>& out, int reserved, int indexCount, bool wide) {
  // The caller's old reference is dropped before the new buffer is made, and out stays null if the
  // making throws.
  out = nullptr;
  // The kind that keeps indices in memory of its own takes it here.
  try {
    out = indexBufferFactory_ ? indexBufferFactory_->create(reserved, indexCount, wide) : nullptr;
  } catch (const std::bad_alloc&) {
    logError("Index buffer of %d indices not made: out of memory\n", indexCount);
  }
}

}  // namespace Tarnwick::Renderer_OpenGL
