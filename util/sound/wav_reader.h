// Descriptions of WAV sample files: format, data position and loop, read
// from the file's RIFF chunks without loading the samples themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "util/sound/sound_codes.h"

namespace Tarnwick::Util {

struct tSampleInfo {
  int dataSize = 0;        // bytes of sample data
  int frames = 0;          // sample frames
  int sampleRate = 0;      // Hz
  uint16_t bits = 0;       // bits per sample, 8 or 16
  uint16_t channels = 0;   // 1 or 2
  int dataOffset = 0;      // file position of the sample data
  int loopStart = 0;       // frames
  int loopEnd = 0;
  int loopLength = 0;
  int loopType = 0;        // 0 to 2
  uint8_t formatIndex = 0;    // 0 mono 8-bit, 1 stereo 8-bit, 2 mono 16-bit, 3 stereo 16-bit
  uint8_t bytesPerFrame = 0;  // 1, 2 or 4
  std::string fileName;
};

// Reads the description of a local WAV file. Answers 0, a warning (the
// description is still complete) or an error code (nothing usable).
tSoundCode wavInfoRead(const char* fileName, tSampleInfo& info);
// The same over a file's bytes in memory; `info.fileName` is left alone.
tSoundCode wavInfoReadMemory(const uint8_t* data, size_t size, tSampleInfo& info);

}  // namespace Tarnwick::Util
