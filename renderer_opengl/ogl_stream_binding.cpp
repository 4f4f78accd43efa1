// Feeding an effect pass from a vertex buffer: the pass's stream bindings
// matched with the buffer's streams once per effect, and the GL client
// arrays enabled and disabled around each draw by every kind of buffer.
#include <algorithm>
#include <cstdint>

#include "platform/gl/gl_entry_points.h"
#include "renderer_opengl/ogl_effect.h"
#include "renderer_opengl/ogl_vertex_buffer.h"
#include "util/system/log.h"
#include "util/value/value_types.h"

namespace Tarnwick::Renderer_OpenGL {

// Looked up by value type, so the order of the rows does not matter. The last column is the size
// handed to GL, except in the colour row, where GL_BGRA stands in its place.
const tVertexArrayType vertexArrayTypes[10] = {
    {Util::kValueVoid, GL_INT, 0},
    {Util::kValueFloat, GL_FLOAT, 1},
    {Util::kValueVector2f, GL_FLOAT, 2},
    {Util::kValueVector3f, GL_FLOAT, 3},
    {Util::kValueVector4f, GL_FLOAT, 4},
    {Util::kValueVector2s, GL_SHORT, 2},
    {Util::kValueVector3s, GL_SHORT, 3},
    {Util::kValueVector4s, GL_SHORT, 4},
    // Stored blue, green, red, alpha: GL reorders them.
    {Util::kValueColour, GL_UNSIGNED_BYTE, GL_BGRA},
    {Util::kValueVector4uc, GL_UNSIGNED_BYTE, 4},
};

namespace {

// A type with no row gives null, which updateMapping handles like a missing stream.
const tVertexArrayType* vertexArrayType(int valueType) {
  for (const tVertexArrayType& row : vertexArrayTypes)
    if (row.valueType == valueType) return &row;
  return nullptr;
}

}  // namespace

// ------------------------------------------------------------- matching

const std::vector<tStreamMapping>& cOGLVertexBuffer::mappingFind(cOGLEffect* effect, int pass) {
  // Returned by reference for a pass out of range, so it has to outlive the call.
  static const std::vector<tStreamMapping> none;
  auto entry = mappings_.find(effect->id());
  if (entry == mappings_.end()) {
    // The entry goes in before it is filled and stays even when nothing matches, so an effect is
    // matched, and its missing streams logged, once rather than at every draw.
    entry = mappings_.emplace(effect->id(), tPassMappings()).first;
    updateMapping(entry->second, effect);
  }
  if (pass < 0 || size_t(pass) >= entry->second.size()) return none;
  return entry->second[size_t(pass)];
}

void cOGLVertexBuffer::updateMapping(tPassMappings& out, cOGLEffect* effect) {
  const int passes = effect->passCount();
  // One list per pass, even an empty one, keeps the index equal to the pass number mappingFind
  // looks up.
  out.assign(passes > 0 ? size_t(passes) : 0, {});
  for (int pass = 0; pass < passes; ++pass) {
    for (const tStreamBinding& binding : effect->passStreams(pass)) {
      const int stream = streamFind(binding.component);
      const tVertexArrayType* type = stream >= 0 ? vertexArrayType(format_[size_t(stream)].type) : nullptr;
      if (!type) {
        Util::logError("VB: updateMapping - could not find %d\n", binding.component);
        continue;
      }
      out[size_t(pass)].push_back({binding.attribute, type->glType, type->componentCount, stream});
    }
  }
}

void cOGL::streamMappingsDrop(int effectId) {
  // While effectsGoing_ is set the ids are only collected there, and this call leaves the buffers'
  // mappings as they are.
  if (effectsGoing_) {
    effectsGoing_->push_back(effectId);
    return;
  }
  const std::vector<int> gone = {effectId};
  vertexBuffers_.forEach([&gone](cOGLResource* buffer) { buffer->effectsGone(gone); });
}

void cOGLVertexBuffer::effectsGone(const std::vector<int>& effectIds) {
  // The binary search needs the ids in ascending order. The single id from streamMappingsDrop
  // meets that by itself; a longer list has to arrive sorted.
  std::erase_if(mappings_, [&effectIds](const auto& entry) {
    return std::binary_search(effectIds.begin(), effectIds.end(), entry.first);
  });
}

// ------------------------------------------------------------ GL arrays

void cOGLVertexBuffer::arrayEnable(const tStreamMapping& m, const void* pointer, int stride) {
  // Attributes 0, 2, 3, 4 and 8 to 15 have arrays here; any other number enables nothing.
  // arrayDisable has to cover the same numbers, or an array would stay on after the draw.
  const int attribute = m.attribute;
  // Only colour arrays take their bytes in blue, green, red, alpha order;
  // the others read a colour as it is stored.
  const int size = std::min(m.componentCount, 4);
  if (attribute == 0) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(size, m.glType, stride, pointer);
  } else if (attribute == 2) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(m.glType, stride, pointer);
  } else if (attribute == 3) {
    glEnableClientState(GL_COLOR_ARRAY);
    // The count goes in unclamped, because GL_BGRA has to reach GL as the size for the bytes to be
    // reordered.
    glColorPointer(m.componentCount, m.glType, stride, pointer);
  } else if (attribute == 4) {
    glEnableClientState(GL_SECONDARY_COLOR_ARRAY_EXT);
    glSecondaryColorPointerEXT(m.componentCount, m.glType, stride, pointer);
  } else if (attribute >= 8 && attribute <= 15) {
    // The unit stays selected.
    glClientActiveTextureARB(GLenum(GL_TEXTURE0_ARB + attribute - 8));
    // This switch belongs to the selected unit, so the unit comes first: attribute 10 selects unit
    // 2.
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(size, m.glType, stride, pointer);
  }
}

void cOGLVertexBuffer::arrayDisable(const tStreamMapping& m) {
  const int attribute = m.attribute;
  if (attribute == 0) {
    glDisableClientState(GL_VERTEX_ARRAY);
  } else if (attribute == 2) {
    glDisableClientState(GL_NORMAL_ARRAY);
  } else if (attribute == 3) {
    glDisableClientState(GL_COLOR_ARRAY);
  } else if (attribute == 4) {
    glDisableClientState(GL_SECONDARY_COLOR_ARRAY_EXT);
  } else if (attribute >= 8 && attribute <= 15) {
    // Another unit may be selected by now, so each texture array selects its own again before it
    // is switched off.
    glClientActiveTextureARB(GLenum(GL_TEXTURE0_ARB + attribute - 8));
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
}

// ------------------------------------------------------- per kind of buffer

void cOGLVertexBufferArray::bind(cOGLEffect* effect, int pass) {
  for (const tStreamMapping& m : mappingFind(effect, pass))
    if (const uint8_t* data = blocks_[size_t(m.stream)].data) arrayEnable(m, data, 0);
}

void cOGLVertexBufferArray::unbind(cOGLEffect* effect, int pass) {
  // Tests the same blocks as bind, so a block must not gain or lose its data between the two
  // calls.
  for (const tStreamMapping& m : mappingFind(effect, pass))
    if (blocks_[size_t(m.stream)].data) arrayDisable(m);
}

void cOGLVertexBufferArrayVAR::bind(cOGLEffect* effect, int pass) {
  if (factory_) {
    glEnableClientState(factory_->enableCap());
    reportGlError();
  }
  cOGLVertexBufferArray::bind(effect, pass);
}

void cOGLVertexBufferArrayVAR::unbind(cOGLEffect* effect, int pass) {
  cOGLVertexBufferArray::unbind(effect, pass);
  if (factory_) {
    glDisableClientState(factory_->enableCap());
    reportGlError();
  }
}

void cOGLVertexBufferVBO::bind(cOGLEffect* effect, int pass) {
  GLuint bound = 0;
  for (const tStreamMapping& m : mappingFind(effect, pass)) {
    // No buffer: the stream has no bytes, and an offset would be read as
    // an address.
    const GLuint buffer = bufferOf(unsigned(m.stream));
    if (!buffer) continue;
    // A pointer call captures the buffer bound at that moment, so the bind comes before
    // arrayEnable. Neighbouring streams from one buffer share a single bind.
    if (buffer != bound) glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
    bound = buffer;
    const tStreamLayout& layout = layout_[size_t(m.stream)];
    arrayEnable(m, reinterpret_cast<const void*>(intptr_t(layout.offset)), layout.stride);
  }
  reportGlError();
}

void cOGLVertexBufferVBO::unbind(cOGLEffect* effect, int pass) {
  // Streams that bind skipped are disabled too, which GL accepts without effect.
  for (const tStreamMapping& m : mappingFind(effect, pass)) arrayDisable(m);
  // With no buffer bound, later pointer calls take plain addresses again, as the array buffers
  // need.
  glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}

}  // namespace Tarnwick::Renderer_OpenGL
