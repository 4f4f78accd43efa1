// The debugger output: a sink for diagnostics that bypass the log.
//
// Text goes to standard error unless a capture hook is installed, which tests
// use to see exactly what was written.
#pragma once

namespace Tarnwick::Platform {

using tDebugOutputHook = void (*)(const char* text, void* user);

void debugOutput(const char* text) noexcept;

// Installs a hook that receives every text instead of standard error; null
// restores standard error. Returns the previous hook.
tDebugOutputHook debugOutputHookSet(tDebugOutputHook hook, void* user = nullptr) noexcept;

}  // namespace Tarnwick::Platform
