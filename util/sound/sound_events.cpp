#include "util/sound/sound_events.h"

namespace Tarnwick::Util {

bool soundEventsRegister() { return false; }

bool soundEventFire(const char* /*name*/) { return false; }

namespace {
// Named events register when the module loads.
[[maybe_unused]] const bool registered = soundEventsRegister();
}  // namespace

}  // namespace Tarnwick::Util
