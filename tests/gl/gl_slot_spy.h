// Puts a function of a test's own in an entry point's slot for a while,
// with the driver's function at hand to pass the call on to. For suites
// that include the GL layer with TW_GL_ENTRY_POINTS_NO_NAMES, so that the
// slots can be named.
#pragma once

#include "platform/gl/gl_entry_points.h"

namespace Tarnwick::Test {

template <class Function>
class cSlotSpy {
 public:
  // `slot` is the member of Platform::GL::glEntryPoints; `name` the entry
  // point's own name, for the driver's address.
  cSlotSpy(Function Platform::GL::tEntryPoints::*slot, const char* name, Function spy)
      : slot_(slot), saved_(Platform::GL::glEntryPoints.*slot) {
    driver = reinterpret_cast<Function>(Platform::procAddress(name));
    Platform::GL::glEntryPoints.*slot_ = spy;
  }
  ~cSlotSpy() { Platform::GL::glEntryPoints.*slot_ = saved_; }
  cSlotSpy(const cSlotSpy&) = delete;
  cSlotSpy& operator=(const cSlotSpy&) = delete;

  // The driver's function, for the spy to call.
  static inline Function driver = nullptr;

 private:
  Function Platform::GL::tEntryPoints::*slot_;
  Function saved_;
};

}  // namespace Tarnwick::Test
