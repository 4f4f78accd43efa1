// Translation of a compiled program to GLSL 1.20 with the compatibility
// built-ins. Private to the effect runtime.
#pragma once

#include <string>

#include "platform/cgfx/cgfx_ast.h"

namespace Tarnwick::Platform {

// Writes the program's shader text, and gives its parameters their uniform
// names and sampler units; false with a listing line when the program uses
// what GLSL 1.20 cannot express.
bool cgTranslate(cCgProgram& program, std::string& text, std::string& listing);

}  // namespace Tarnwick::Platform
