/*
 * Keeps one process-wide pointer to the installed services and answers with a static default
 * object while it is null.
 */
#include "scene/core/application_services.h"

#include "scene/core/node.h"

namespace Tarnwick::Scene {

namespace {
cApplicationServices* installed = nullptr;
}  // namespace

cApplicationServices& cApplicationServices::instance() noexcept {
  static cApplicationServices idle;
  return installed ? *installed : idle;
}

// Only the pointer is kept, so `services` must outlive its installation. The result is null when
// the idle ones were in use.
cApplicationServices* cApplicationServices::install(cApplicationServices* services) noexcept {
  cApplicationServices* previous = installed;
  installed = services;
  return previous;
}

cRefPtr<cNode> cApplicationServices::selected() { return nullptr; }
cRefPtr<cNode> cApplicationServices::lastSelected() { return nullptr; }

}  // namespace Tarnwick::Scene
