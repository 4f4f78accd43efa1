// The debugger output: a sink for diagnostics that bypass the log.
//
// As on a system without a debugger attached, the text goes nowhere unless
// the environment variable TARNWICK_DEBUG_OUTPUT is set (to anything but 0),
// which sends it to standard error. A capture hook, which tests install to
// see exactly what was written, receives it in any case. Control characters
// show as '?' in both (see text_visible.h).
#pragma once

namespace Tarnwick::Platform {

inline constexpr const char* kDebugOutputVariable = "TARNWICK_DEBUG_OUTPUT";

using tDebugOutputHook = void (*)(const char* text, void* user);

void debugOutput(const char* text) noexcept;

// Installs a hook that receives every text; null restores the default.
// Returns the previous hook.
tDebugOutputHook debugOutputHookSet(tDebugOutputHook hook, void* user = nullptr) noexcept;

}  // namespace Tarnwick::Platform
