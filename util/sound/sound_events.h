// The named events of the sound system. Emitters subscribe to the load and
// unload events; the application that owns a sound system fires them.
#pragma once

namespace Tarnwick::Util {

inline constexpr const char* kSoundEventRoot = "Soundsystem";
inline constexpr const char* kSoundEventLoad = "Soundsystem.Load";
inline constexpr const char* kSoundEventUnload = "Soundsystem.Unload";

// Registers the three events with the event index. There is no event index
// in the engine yet, so for now this registers nothing and answers false;
// it is the one place to connect once named events exist.
bool soundEventsRegister();

// Fires one of the events above. Until named events exist this does
// nothing and answers false.
bool soundEventFire(const char* name);

}  // namespace Tarnwick::Util
