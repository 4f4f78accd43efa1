// The named events of the sound system. Emitters subscribe to the load and
// unload events; the application that owns a sound system fires them.
#pragma once

namespace Tarnwick::Util {

class cEvent;

inline constexpr const char* kSoundEventRoot = "Soundsystem";
inline constexpr const char* kSoundEventLoad = "Soundsystem.Load";
inline constexpr const char* kSoundEventUnload = "Soundsystem.Unload";

// "Soundsystem", "Soundsystem.Load" and "Soundsystem.Unload", made when the
// module loads.
cEvent* soundEvent();
cEvent* soundLoadEvent();
cEvent* soundUnloadEvent();

}  // namespace Tarnwick::Util
