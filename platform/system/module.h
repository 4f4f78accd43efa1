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

// Dynamic libraries loaded at run time (renderer plug-ins). A library opens
// with every symbol bound at once and its symbols kept out of the global
// scope (RTLD_NOW | RTLD_LOCAL). On failure the loader's message stays
// pending for lastErrorText().
using tLibrary = void*;
tLibrary libraryOpen(const char* fileName) noexcept;
// An exported symbol; null when the library has none of that name.
void* librarySymbol(tLibrary library, const char* name) noexcept;
// Drops one open of the library; it unloads when none is left.
bool libraryClose(tLibrary library) noexcept;

// Keeps the loaded library that contains `address` loaded for the life of
// the process, whoever closes it later. For the libraries we use that keep
// process-wide state of their own, which only the process's end may take:
// unmapped with the module that brought them in, what they still hold
// would be left with nothing pointing at it.
void libraryPin(const void* address) noexcept;

}  // namespace Tarnwick::Platform
