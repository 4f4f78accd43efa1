#include "platform/window/window.h"

namespace Tarnwick::Platform {

intptr_t cWindow::procedureDefault(cWindow&, const cWindowMessage&) { return 0; }

cWindow::tProcedure cWindow::procedureSet(tProcedure procedure) noexcept {
  tProcedure previous = procedure_;
  procedure_ = procedure ? procedure : &procedureDefault;
  return previous;
}

}  // namespace Tarnwick::Platform
