// Result codes of the sound system. 0 is success; a code without bit 15 is
// a warning (the operation went on), one with bit 15 an error (it stopped).
#pragma once

#include <cstdint>

namespace Tarnwick::Util {

using tSoundCode = uint16_t;

enum : tSoundCode {
  kSoundOk = 0,
  kSoundWarnLoopMany = 1,          // more than one loop in the file; the first is used
  kSoundWarnLoopBad = 2,           // file loop unusable and ignored, or its type taken as 0
  kSoundWarnFrequency = 5,         // frequency clamped to 100..96000 Hz
  kSoundWarnConeOuter = 6,         // cone outer angle clamped to 0..360
  kSoundWarnConeInner = 7,         // cone inner angle clamped to 0..min(360, outer)
  kSoundWarnConeGain = 8,          // cone outer gain clamped to 0..1
  kSoundWarnDirection = 10,        // direction normalised
  kSoundWarnFrequencyRandom = 11,  // negative frequency randomisation: off
  kSoundWarnVolumeRandom = 12,     // negative volume randomisation: off
  kSoundWarnLoop = 13,             // loop set with a bad start or end: ignored
  kSoundWarnDistance = 14,         // distance clamped to 50..8000
  kSoundWarnNoVoice = 68,          // the output device has no free voice

  kSoundErrOpen = 0xFF81,
  kSoundErrNotFound = 0xFF82,
  kSoundErrAccess = 0xFF83,
  kSoundErrInvalidFile = 0xFF84,
  kSoundErrNetwork = 0xFF85,
  kSoundErrPathNotFound = 0xFF86,
  kSoundErrSharing = 0xFF87,
  kSoundErrTooManyOpen = 0xFF88,
  kSoundErrChunk = 0xFF89,
  kSoundErrNoWave = 0xFF8A,
  kSoundErrNotPcm = 0xFF8B,
  kSoundErrChannelsMany = 0xFF8C,
  kSoundErrChannelsNone = 0xFF8D,
  kSoundErrBits = 0xFF8E,
  kSoundErrNoData = 0xFF8F,
  kSoundErrDataPosition = 0xFF90,
};

constexpr bool soundCodeIsError(tSoundCode code) { return (code & 0x8000u) != 0; }
constexpr bool soundCodeIsWarning(tSoundCode code) { return code != 0 && !soundCodeIsError(code); }

}  // namespace Tarnwick::Util
