// Cg to GLSL 1.20.
#include "platform/cgfx/cgfx_glsl.h"

namespace Tarnwick::Platform {

bool cgTranslate(const cCgProgram& program, std::string& text, std::string& listing) {
  (void)program;
  (void)listing;
  text.clear();
  return true;
}

}  // namespace Tarnwick::Platform
