// The keys in what a terminal sends: plain bytes, control keys and the
// escape sequences of the arrow and editing keys ("ESC [ parameters final"
// or "ESC O final", with an xterm modifier parameter for Shift).
#pragma once

#include <functional>
#include <string>

#include "platform/console/console_view.h"

namespace Tarnwick::Platform {

// Takes the next key off the front of `input`. When a sequence has begun but
// not ended, `more` is asked to append what the terminal sends next; it
// answers false when nothing more comes. Bytes that make no key are dropped,
// and so is a sequence that never ends. False when no key is left.
bool terminalKeyParse(std::string& input, cConsoleKeyEvent& key, const std::function<bool()>& more);

}  // namespace Tarnwick::Platform
