// The application's console commands "apprendererload", "appload",
// "appsave" and "appdiradd". Each registers while the module loads.
#pragma once

#include "util/event/builtin.h"

namespace Tarnwick::Scene {

Util::cActionBuiltin* commandAppRendererLoad();
Util::cActionBuiltin* commandAppLoad();
Util::cActionBuiltin* commandAppSave();
Util::cActionBuiltin* commandAppDirAdd();
// All of the above, in that order.
void registerApplicationCommands();

}  // namespace Tarnwick::Scene
