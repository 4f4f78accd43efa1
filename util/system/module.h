// The module that contains the running code, its folder, and the
// installation folder recorded in the registry.
#pragma once

#include <string>

#include "platform/system/module.h"

namespace Tarnwick::Util {

using tModule = Platform::tModule;

// The module that contains this code (each module carries its own copy, so
// the answer is the caller's module); null on failure.
tModule moduleHandle() noexcept;

// The folder of a module's file with a trailing '/'; null means this
// module. Empty when the file name is unknown.
std::string moduleDirectory(tModule module = nullptr);

// The value "InstallPath" of the key "SOFTWARE\Tarnwick\<productKey>": from
// the user hive when that key exists there (empty when it lacks the value),
// else from the machine hive; empty when neither has the key, the value is
// unreadable or longer than 259 bytes.
std::string installPath(const char* productKey);

}  // namespace Tarnwick::Util
