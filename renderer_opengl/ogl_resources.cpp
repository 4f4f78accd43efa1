// The renderer's live-resource lists and leak report, the GL error check,
// and the driver description with its console command.
#include <algorithm>
#include <utility>

#include "platform/gl/gl_entry_points.h"
#include "platform/system/process.h"
#include "renderer_opengl/ogl.h"
#include "renderer_opengl/ogl_texture.h"
#include "util/base/format.h"
#include "util/event/context.h"
#include "util/system/log.h"

namespace Tarnwick::Renderer_OpenGL {

using Util::logError;
using Util::logInfo;

// Each resource remembers its index in the list, so removal normally needs no search. One that is
// added twice keeps the place of its first entry.
void cResourceList::add(cOGLResource* resource) {
  if (resource->listPlace_ == cOGLResource::kNoPlace) resource->listPlace_ = entries_.size();
  entries_.push_back(resource);
  ++size_;
}

// Leaves a null in the slot instead of shifting the later entries, whose remembered places would
// otherwise all be wrong. A resource that is not found changes nothing.
void cResourceList::remove(cOGLResource* resource) {
  size_t at = resource->listPlace_;
  // Elsewhere only when it was listed twice, or is not in this list.
  if (at >= entries_.size() || entries_[at] != resource) {
    const auto found = std::find(entries_.begin(), entries_.end(), resource);
    if (found == entries_.end()) return;
    at = size_t(found - entries_.begin());
  }
  // The place is forgotten only if it is the entry being removed. A second entry of the same
  // resource is found by the search above next time.
  if (resource->listPlace_ == at) resource->listPlace_ = cOGLResource::kNoPlace;
  entries_[at] = nullptr;
  --size_;
  // Closing waits until gaps outnumber live entries. Of 10 resources, five can go and leave 5 gaps
  // beside 5 entries; the sixth makes it 6 against 4 and closes them. The cost of a pass over the
  // list is thus spread over many removals.
  if (++gaps_ > size_) gapsClose();
}

// Closing the gaps first means that readers meet no null entries. Adding or removing a resource
// may invalidate the returned reference or the positions in it.
const tResourceList& cResourceList::entries() const {
  if (gaps_) gapsClose();
  return entries_;
}

// Empties the list and hands over its entries, gaps included, so the receiver must skip nulls.
// With the places cleared, a resource that is removed later is simply not found.
tResourceList cResourceList::release() {
  size_ = gaps_ = 0;
  for (cOGLResource* resource : entries_)
    if (resource) resource->listPlace_ = cOGLResource::kNoPlace;
  return std::exchange(entries_, {});
}

// Packs the live entries to the front in their order and corrects their places: in {A, null, B}, B
// moves from 2 to 1.
void cResourceList::gapsClose() const {
  size_t kept = 0;
  for (size_t at = 0; at < entries_.size(); ++at) {
    cOGLResource* resource = entries_[at];
    if (!resource) continue;
    // Only its first entry is its place, and entries only move forward.
    if (resource->listPlace_ == at) resource->listPlace_ = kept;
    entries_[kept++] = resource;
  }
  entries_.resize(kept);
  gaps_ = 0;
}

void cOGL::leakReport() {
  if (!targets_.empty()) logError("  Leaked %d Targets\n", int(targets_.size()));
  if (!activeEffects_.empty()) logError("  Leaked %d Effects\n", int(activeEffects_.size()));
  if (!vertexBuffers_.empty()) logError("  Leaked %d VertexBuffers\n", int(vertexBuffers_.size()));
  if (!indexBuffers_.empty()) logError("  Leaked %d IndexBuffers\n", int(indexBuffers_.size()));
  if (textureBuffers_.empty()) return;
  logError("  Leaked %d TextureBuffers\n", int(textureBuffers_.size()));
  // entries() has closed the gaps, so each element can be used without a null test.
  const tResourceList& textures = textureBuffers_.entries();
  for (size_t i = 0; i < textures.size(); ++i) {
    auto* texture = static_cast<cOGLTextureBuffer*>(textures[i]);
    logError("    %2d: %d  (%dx%d)\n", int(i), int(texture->texture()), texture->width(), texture->height());
  }
}

// The list is emptied before the resources are told, so whatever they do to it cannot disturb this
// loop. rendererDetached runs while the resource still has its renderer; after that the null
// pointer tells its destructor to leave the renderer and GL alone.
void cOGL::listDetach(cResourceList& list) {
  for (cOGLResource* resource : list.release()) {
    if (!resource) continue;
    resource->rendererDetached();
    resource->renderer_ = nullptr;
  }
}

void cOGL::survivorsDetach() {
  for (cResourceList* list : {&targets_, &activeEffects_, &vertexBuffers_, &indexBuffers_, &textureBuffers_})
    listDetach(*list);
}

// ------------------------------------------------- objects let go of

bool cOGL::ownContextCurrent() const {
  // Any context that shares objects with the renderer's will do, not just context_ itself, because
  // GL names are common to all contexts of a share group.
  const Platform::tGLContext current = Platform::currentContext();
  return context_ && current && Platform::contextsShareObjects(current, context_);
}

// Runs the calls under a context that knows the renderer's objects, borrowing context_ if need be.
// False means that the calls were not made.
bool cOGL::ownContextRun(const std::function<void()>& calls) {
  if (!context_) return false;
  if (ownContextCurrent()) {
    calls();
    return true;
  }
  const Platform::tGLContext current = Platform::currentContext();
  const tDeviceContext currentDevice = Platform::currentDeviceContext();
  if (!Platform::contextMakeCurrent(deviceContext_, context_)) return false;
  calls();
  // Puts back what the thread had before. If it had no context, or the old one cannot be made
  // current again, it is left with none rather than with the borrowed one.
  if (!current || !Platform::contextMakeCurrent(currentDevice, current)) Platform::contextMakeCurrent(nullptr, nullptr);
  return true;
}

void cOGL::objectsDelete(eGLObject kind, std::initializer_list<unsigned int> names) {
  size_t waiting;
  {
    // The lock covers just this block, because deadObjectsDelete takes deadLock_ itself.
    std::lock_guard lock(deadLock_);
    for (unsigned int name : names)
      if (name) deadObjects_[int(kind)].push_back(name);
    waiting = 0;
    // The total runs over all kinds, so a few textures, buffers and programs together can reach
    // the limit.
    for (const std::vector<unsigned int>& kind : deadObjects_) waiting += kind.size();
  }
  // Borrowing the context costs a round trip to the window system: one for
  // many objects, never one each.
  const bool due = waiting >= kDeadObjectsMax;
  // At the limit the context is borrowed if it is not current. Below it, names are deleted at once
  // where the context is current, and otherwise wait for a later call or the next activeSet.
  if (due || ownContextCurrent()) deadObjectsDelete(due);
}

// The lock is held from the deletion to the clearing of the lists, so a name queued by another
// thread in between cannot be cleared without being deleted.
void cOGL::deadObjectsDelete(bool borrow) {
  std::lock_guard lock(deadLock_);
  std::vector<unsigned int>& textures = deadObjects_[int(eGLObject::texture)];
  std::vector<unsigned int>& buffers = deadObjects_[int(eGLObject::buffer)];
  std::vector<unsigned int>& programs = deadObjects_[int(eGLObject::program)];
  if (textures.empty() && buffers.empty() && programs.empty()) return;
  if (!borrow && !ownContextCurrent()) return;
  // The lists are cleared inside the call. If the context cannot be had, the names stay queued for
  // the next attempt.
  ownContextRun([&] {
    if (!textures.empty()) glDeleteTextures(GLsizei(textures.size()), textures.data());
    if (!buffers.empty()) glDeleteBuffersARB(GLsizei(buffers.size()), buffers.data());
    // GL deletes programs one at a time.
    for (unsigned int program : programs) glDeleteProgram(program);
    reportGlError();
    textures.clear();
    buffers.clear();
    // Counted before the list is cleared, as the size is gone after that.
    const bool many = programs.size() >= kProgramsReturned;
    programs.clear();
    // The programs of a scene's effects, let go of as another lands, leave
    // their pages among the live ones; given back now, the effects compiled
    // next take pages anew rather than stand beside them.
    if (many) Platform::heapReturn();
  });
}

// glGetError hands out one recorded error and clears it, so one call here logs at most one.
void reportGlError() { glErrorLog(glGetError()); }

void glErrorLog(GLenum error) {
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

// True only for lack of memory, which callers answer by giving up the object. Another error is
// logged here, since reading it has cleared it, and does not count as a refusal.
bool storageOutOfMemory(const char* what) {
  const GLenum error = Platform::GL::storageError();
  if (error != GL_OUT_OF_MEMORY) {
    glErrorLog(error);
    return false;
  }
  logError("%s not made: GL is out of memory\n", what);
  return true;
}

// Turns a space-separated list into one indented line per name. Repeated spaces add no empty
// lines, and after a trailing space the name found is empty and skipped.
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

// Needs a current context. The strings are copied into driver_, so description can be called later
// without one. A missing WGL list becomes an empty string, because a std::string cannot be made
// from null.
void cOGL::driverRead() {
  const char* wgl = wglGetExtensionsStringARB(Platform::currentDeviceContext());
  driver_ = {glText(GL_VENDOR), glText(GL_RENDERER), glText(GL_VERSION), glText(GL_EXTENSIONS), wgl ? wgl : ""};
}

// The text is rebuilt on each call and the pointer leads into description_, so it is good until
// the next call. Extension lists are added only while the renderer has a device context.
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
  // Without a renderer the command prints nothing.
  if (rendererInstance) Util::logInfoLines(rendererInstance->description());
}

}  // namespace Tarnwick::Renderer_OpenGL
