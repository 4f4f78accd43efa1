// Loaded modules (the executable and shared libraries): which one holds a
// given address, and its file name.
#pragma once

#include <string>

namespace Tarnwick::Platform {

// An opaque module token: the load address of a module.
using tModule = const void*;

// The module that contains `address` (code or data); null when no loaded
// module contains it.
tModule moduleOf(const void* address) noexcept;

// The absolute file name of a module, symbolic links resolved where
// possible; empty when unknown.
std::string moduleFileName(tModule module);

}  // namespace Tarnwick::Platform
