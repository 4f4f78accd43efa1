// Drawing ranges of a vertex buffer, through an index buffer or straight,
// with a pass of the current effect, and counting what was drawn.
#include <algorithm>
#include <cstdint>

#include "platform/gl/gl_entry_points.h"
#include "renderer_opengl/ogl.h"
#include "renderer_opengl/ogl_effect.h"
#include "renderer_opengl/ogl_index_buffer.h"
#include "renderer_opengl/ogl_vertex_buffer.h"
#include "util/system/log.h"

namespace Tarnwick::Renderer_OpenGL {

using Util::logError;

namespace {

// GL's mode of each primitive type, 0 to 5.
constexpr GLenum primitiveModes[] = {GL_POINTS,    GL_LINES,          GL_LINE_STRIP,
                                     GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN};

}  // namespace

void cOGL::draw(const cRefPtr<cVertexBuffer>& vb, const cRefPtr<cIndexBuffer>& ib, const tDrawRange* ranges,
                unsigned int rangeCount, int pass, int instanceCount) {
  if (!effect_ || !vb || instanceCount <= 0) return;
  // Every buffer this renderer hands out is one of its own; one that a
  // context it has since dropped held, or another renderer's, is not
  // drawn.
  auto* vertices = static_cast<cOGLVertexBuffer*>(vb.get());
  auto* indices = static_cast<cOGLIndexBuffer*>(ib.get());
  if (vertices->renderer() != this || (indices && indices->renderer() != this)) {
    logError("draw: buffers of another renderer\n");
    return;
  }

  if (drawPass_ == -1) {
    passApply(pass);
  } else {
    // Inside passBegin/passEnd: only the world matrix may have changed.
    effect_->drawParametersApply(effectPass_);
  }
  vertices->bind(effect_, effectPass_);

  const int vertexBytes = vertices->byteSize();
  for (unsigned int i = 0; ranges && i < rangeCount; ++i) {
    const tDrawRange& range = ranges[i];
    if (range.primitive < 0 || range.primitive > Renderer::kPrimitiveTriangleFan) {
      logError("draw: no primitive of type %d\n", int(range.primitive));
      continue;
    }
    // GL reads client memory where the range says: a range beyond the
    // buffers would read past them.
    const uint64_t vertexCount = uint64_t(std::max(vertices->vertexCount(), 0));
    if (indices) {
      const uint64_t indexCount = uint64_t(std::max(indices->indexCount(), 0));
      if (uint64_t(range.first) + uint64_t(range.count) * uint64_t(instanceCount) > indexCount) {
        logError("draw: indices %u to %llu of range %u lie beyond the %u of the index buffer\n",
                 unsigned(range.first),
                 static_cast<unsigned long long>(uint64_t(range.first) +
                                                 uint64_t(range.count) * uint64_t(instanceCount)),
                 i, unsigned(indexCount));
        continue;
      }
      if (range.count && (range.vertexMin > range.vertexMax || range.vertexMax >= vertexCount)) {
        logError("draw: vertices %u to %u of range %u lie beyond the %u of the vertex buffer\n",
                 unsigned(range.vertexMin), unsigned(range.vertexMax), i, unsigned(vertexCount));
        continue;
      }
    } else if (range.count > vertexCount) {
      logError("draw: %u vertices of range %u lie beyond the %u of the vertex buffer\n", unsigned(range.count), i,
               unsigned(vertexCount));
      continue;
    }
    const GLenum mode = primitiveModes[range.primitive];
    statistics_.vertexBytes += vertexBytes;
    if (indices) {
      statistics_.indexBytes += indices->byteSize();
      const void* address = indices->bind(int(range.first));
      const auto count = GLsizei(range.count * unsigned(instanceCount));
      if (glVersion_ >= 0x12) {
        // Copy k of an instanced range uses the vertices k times the
        // vertex count further on, so the copies together reach the
        // buffer's last vertex.
        const GLuint upper = instanceCount > 1 ? GLuint(vertices->vertexCount() - 1) : range.vertexMax;
        glDrawRangeElements(mode, range.vertexMin, upper, count, indices->indexType(), address);
      } else {
        glDrawElements(mode, count, indices->indexType(), address);
      }
      indices->unbind();
    } else {
      glDrawArrays(mode, 0, GLsizei(range.count));
    }
    ++statistics_.drawCalls;
    statistics_.primitives += int32_t(Renderer::primitiveCount(range.primitive, range.count));
  }

  vertices->unbind(effect_, effectPass_);
  if (drawPass_ == -1) effect_->passTexturesUnbind(pass);
  reportGlError();
}

}  // namespace Tarnwick::Renderer_OpenGL
