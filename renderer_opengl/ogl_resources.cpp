// The renderer's live-resource lists and leak report, the GL error check,
// and the driver description with its console command.
#include <algorithm>

#include "platform/gl/gl_entry_points.h"
#include "renderer_opengl/ogl.h"
#include "renderer_opengl/ogl_texture.h"
#include "util/base/format.h"
#include "util/event/context.h"
#include "util/system/log.h"

namespace Tarnwick::Renderer_OpenGL {

using Util::logError;
using Util::logInfo;

void cOGL::listRemove(tResourceList& list, cOGLResource* resource) {
  const auto found = std::find(list.begin(), list.end(), resource);
  if (found != list.end()) list.erase(found);
}

void cOGL::leakReport() {
  if (!targets_.empty()) logError("  Leaked %d Targets\n", int(targets_.size()));
  if (!activeEffects_.empty()) logError("  Leaked %d Effects\n", int(activeEffects_.size()));
  if (!vertexBuffers_.empty()) logError("  Leaked %d VertexBuffers\n", int(vertexBuffers_.size()));
  if (!indexBuffers_.empty()) logError("  Leaked %d IndexBuffers\n", int(indexBuffers_.size()));
  if (textureBuffers_.empty()) return;
  logError("  Leaked %d TextureBuffers\n", int(textureBuffers_.size()));
  for (size_t i = 0; i < textureBuffers_.size(); ++i) {
    auto* texture = static_cast<cOGLTextureBuffer*>(textureBuffers_[i]);
    logError("    %2d: %d  (%dx%d)\n", int(i), int(texture->texture()), texture->width(), texture->height());
  }
}

void cOGL::listDetach(tResourceList& list) {
  for (cOGLResource* resource : list) {
    resource->rendererDetached();
    resource->renderer_ = nullptr;
  }
  list.clear();
}

void cOGL::survivorsDetach() {
  for (tResourceList* list : {&targets_, &activeEffects_, &vertexBuffers_, &indexBuffers_, &textureBuffers_})
    listDetach(*list);
}

// ------------------------------------------------- objects let go of

bool cOGL::ownContextRun(const std::function<void()>& calls) {
  if (!context_) return false;
  const Platform::tGLContext current = Platform::currentContext();
  if (current && Platform::contextsShareObjects(current, context_)) {
    calls();
    return true;
  }
  const tDeviceContext currentDevice = Platform::currentDeviceContext();
  if (!Platform::contextMakeCurrent(deviceContext_, context_)) return false;
  calls();
  if (!current || !Platform::contextMakeCurrent(currentDevice, current)) Platform::contextMakeCurrent(nullptr, nullptr);
  return true;
}

void cOGL::objectsDelete(eGLObject kind, std::initializer_list<unsigned int> names) {
  {
    std::lock_guard lock(deadLock_);
    for (unsigned int name : names)
      if (name) deadObjects_[int(kind)].push_back(name);
  }
  deadObjectsDelete();
}

void cOGL::deadObjectsDelete() {
  std::lock_guard lock(deadLock_);
  std::vector<unsigned int>& textures = deadObjects_[int(eGLObject::texture)];
  std::vector<unsigned int>& buffers = deadObjects_[int(eGLObject::buffer)];
  if (textures.empty() && buffers.empty()) return;
  ownContextRun([&] {
    if (!textures.empty()) glDeleteTextures(GLsizei(textures.size()), textures.data());
    if (!buffers.empty()) glDeleteBuffersARB(GLsizei(buffers.size()), buffers.data());
    reportGlError();
    textures.clear();
    buffers.clear();
  });
}

void reportGlError() {
  const GLenum error = glGetError();
  switch (error) {
    case GL_NO_ERROR: return;
    case GL_INVALID_ENUM: logError("GL Error: %s\n", "Invalid enum"); return;
    case GL_INVALID_VALUE: logError("GL Error: %s\n", "Invalid value"); return;
    case GL_INVALID_OPERATION: logError("GL Error: %s\n", "Invalid operation"); return;
    case GL_STACK_OVERFLOW: logError("GL Error: %s\n", "Stack overflow"); return;
    case GL_STACK_UNDERFLOW: logError("GL Error: %s\n", "Stack underflow"); return;
    case GL_OUT_OF_MEMORY: logError("GL Error: %s\n", "Out_of memory"); return;
    case GL_TABLE_TOO_LARGE: logError("GL Error: %s\n", "Table too large"); return;
    default: logError("GL Error: Unknown error 0x%04x\n", unsigned(error)); return;
  }
}

std::string extensionListAppend(const char* names) {
  std::string lines;
  if (!names) return lines;
  const char* at = names;
  while (*at) {
    while (*at == ' ') ++at;
    const char* end = at;
    while (*end && *end != ' ') ++end;
    if (end != at) lines += Util::formatString("    %.*s\n", int(end - at), at);
    at = end;
  }
  return lines;
}

namespace {

// A driver string; empty without a current context.
const char* glText(GLenum name) {
  const char* text = reinterpret_cast<const char*>(glGetString(name));
  return text ? text : "";
}

}  // namespace

void cOGL::driverRead() {
  const char* wgl = wglGetExtensionsStringARB(Platform::currentDeviceContext());
  driver_ = {glText(GL_VENDOR), glText(GL_RENDERER), glText(GL_VERSION), glText(GL_EXTENSIONS), wgl ? wgl : ""};
}

const char* cOGL::description() {
  description_ = Util::formatString("OpenGL:\n    Vendor:\"%s\"\n    Renderer:\"%s\"\n    Version:\"%s\"\n",
                                    driver_.vendor.c_str(), driver_.renderer.c_str(), driver_.version.c_str());
  if (deviceContext_) {
    description_ += "GL Extensions:\n";
    description_ += extensionListAppend(driver_.extensions.c_str());
    description_ += "WGL Extensions:\n";
    description_ += extensionListAppend(driver_.wglExtensions.c_str());
  }
  return description_.c_str();
}

void glDescriptionCommand(cRefPtr<Util::cContext>&, Util::cEvent*) {
  if (rendererInstance) logInfo("%s\n", rendererInstance->description());
}

}  // namespace Tarnwick::Renderer_OpenGL
