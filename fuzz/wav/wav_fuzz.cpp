// Reads a WAV description from arbitrary bytes: any input must give a code,
// and a description that is accepted must lie inside the input.
#include <cstdint>
#include <cstdlib>

#include "util/sound/wav_reader.h"

using namespace Tarnwick::Util;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tSampleInfo info;
  const tSoundCode code = wavInfoReadMemory(data, size, info);
  if (soundCodeIsError(code)) return 0;
  const bool inside = info.dataSize > 0 && info.dataOffset > 0 &&
                      uint64_t(info.dataOffset) + uint64_t(info.dataSize) <= size;
  const bool consistent = info.frames * int(info.bytesPerFrame) <= info.dataSize && info.sampleRate > 0 &&
                          info.formatIndex <= 3 && info.loopStart >= 0 && info.loopEnd <= info.frames &&
                          info.loopStart <= info.loopEnd && info.loopType >= 0 && info.loopType <= 2;
  if (!inside || !consistent) std::abort();
  return 0;
}
