#include "scene/application/renderer_gate.h"

#include "platform/system/clock.h"
#include "platform/system/process.h"
#include "scene/application/application.h"
#include "util/renderer/renderer.h"
#include "util/system/log.h"

namespace Tarnwick::Scene {

bool cGateMutexRenderer::lock(int timeoutMs) {
  if (!cGateMutex::lock(timeoutMs)) return false;
  if (count_++ != 0) return true;
  Renderer::cRenderer* renderer = cApplication::instance().renderer();
  if (!renderer) return true;
  // A refusal may pass (another thread letting the context go); a lost
  // context does not, and the caller must not hang on it.
  for (int attempt = 0; attempt < kActivateAttempts; ++attempt) {
    if (renderer->activeSet(true)) return true;
    Platform::sleepMs(kActivateRetryMs);
  }
  Util::logError("cannot get renderer on thread %u\n", unsigned(Platform::threadId()));
  --count_;
  cGateMutex::unlock();
  return false;
}

void cGateMutexRenderer::unlock() {
  if (!heldByCaller()) {
    // Reported and ignored by the mutex itself.
    cGateMutex::unlock();
    return;
  }
  if (count_-- == 1) {
    if (Renderer::cRenderer* renderer = cApplication::instance().renderer()) renderer->activeSet(false);
  }
  cGateMutex::unlock();
}

}  // namespace Tarnwick::Scene
