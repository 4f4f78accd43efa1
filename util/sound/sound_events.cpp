#include "util/sound/sound_events.h"

#include "util/event/event.h"

namespace Tarnwick::Util {

cEvent* soundEvent() {
  static cEventNamed event(kSoundEventRoot);
  return &event;
}

cEvent* soundLoadEvent() {
  static cEventNamed event(kSoundEventRoot, "Load");
  return &event;
}

cEvent* soundUnloadEvent() {
  static cEventNamed event(kSoundEventRoot, "Unload");
  return &event;
}

namespace {
// Registered with the module's other events when it loads.
[[maybe_unused]] const bool registered = (soundEvent(), soundLoadEvent(), soundUnloadEvent(), true);
}  // namespace

}  // namespace Tarnwick::Util
