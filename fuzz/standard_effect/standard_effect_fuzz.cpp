// Saved effects from outside restored on Mesa (EGL surfaceless): whatever
// the bytes, the restore keeps what it read in full and stops at damage;
// what it kept answers every query, sets up its passes, and saves to bytes
// that restore to the same effects.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <memory>
#include <vector>

#include "platform/window/window_headless.h"
#include "renderer_opengl/ogl.h"
#include "renderer_opengl/ogl_effect_standard.h"
#include "tests/support/vector_file.h"
#include "util/stream/stream.h"

namespace {

using namespace Tarnwick;
using namespace Tarnwick::Renderer_OpenGL;

// A renderer that is made again once its cache has grown: entries are never
// removed, and every input may name new ones. The last one is left to the
// process (its effects would outlive the effect id pool's static).
cOGL* renderer() {
  static auto* windows = new std::list<Platform::cWindowHeadless>;
  static cOGL* made = nullptr;
  if (!made || made->effectCache().size() > 64) {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("EGL_PLATFORM", "surfaceless", 0);
    if (made) made->release();
    made = new cOGL(Renderer::kRenderLayerCount, Renderer::kRenderLayerNames);
    made->addRef();
    if (!made->init(const_cast<Platform::tWindowDrawable*>(windows->emplace_back(8, 8).drawable()), 0x23))
      std::abort();
  }
  return made;
}

void restore(cOGL* r, std::vector<uint8_t> bytes) {
  Util::cRefPtr<Test::cTestFileVector> file = new Test::cTestFileVector(std::move(bytes));
  std::unique_ptr<Util::cStream> stream(Util::cStream::create(Util::cStream::eLoad, file.get()));
  r->effectsRestore(*stream);
}

std::vector<uint8_t> save(cOGL* r) {
  Util::cRefPtr<Test::cTestFileVector> file = new Test::cTestFileVector;
  std::unique_ptr<Util::cStream> stream(Util::cStream::create(Util::cStream::eSave, file.get()));
  r->effectsSave(*stream);
  stream.reset();
  return file->bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  cOGL* r = renderer();
  restore(r, std::vector<uint8_t>(data, data + size));

  volatile size_t sum = 0;
  for (const auto& [key, effect] : r->effectCache()) {
    auto* own = static_cast<cOGLEffect*>(effect.get());
    for (int p = -1; p <= own->passCount(); ++p) {
      sum = sum + own->passLayer(p) + size_t(own->passStreamCount(p));
      for (int s = 0; s < own->passStreamCount(p); ++s) sum = sum + size_t(own->passStream(p, s));
      if (const char* name = own->passName(p)) sum = sum + name[0];
    }
    for (int i = -1; i <= own->parameterCount(); ++i) {
      if (const char* name = own->parameterName(i)) sum = sum + size_t(own->parameterFind(name));
      sum = sum + size_t(own->parameterAnnotation(i, "File")[0]) + size_t(own->parameterType(i));
    }
    const int passes = own->renderBegin();
    for (int p = 0; p < passes && p < 8; ++p) {
      own->passStateSet(p);
      own->passParametersApply(p);
    }
    own->renderEnd();
  }

  // Saved and restored again, the effects save to the same bytes.
  const std::vector<uint8_t> saved = save(r);
  restore(r, saved);
  if (save(r) != saved) std::abort();
  return 0;
}
