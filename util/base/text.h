// Case-insensitive comparison of names, ASCII letters only: names in files,
// effects and commands compare the same whatever the process locale is.
#pragma once

#include "platform/system/ascii.h"

namespace Tarnwick::Util {

using Platform::asciiEqualNoCase;
using Platform::asciiLower;

}  // namespace Tarnwick::Util
