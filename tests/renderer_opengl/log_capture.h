// What the engine's log writes during a test, without the lines the log
// manager's first use in the process adds.
#pragma once

#include "tests/support/debug_capture.h"
#include "util/system/log.h"

namespace Tarnwick::Test {

struct tLogReady {
  tLogReady() { Util::cLogManager::instance(); }
};

class cLogCapture : private tLogReady, public cDebugCapture {};

}  // namespace Tarnwick::Test
