/*
 * Turns a WAV file, on disk or in memory, into a tSampleInfo without reading its samples. Both
 * entry points open a cRiffReader and pass it to wavRead(), which goes through the RIFF form, the
 * format chunk, the data chunk and the optional loop chunk in that order, each step relying on the
 * reader's position after the one before. The result is built in a local description and moved to
 * the caller's only when there is no error, so a failed read leaves the caller's unchanged.
 * Failures are logged where they are found and returned as sound codes.
 */
#include "util/sound/wav_reader.h"

#include <climits>

#include "platform/media/riff_reader.h"
#include "util/system/log.h"

namespace Tarnwick::Util {

using Platform::cRiffReader;
using Platform::eMediaOpenError;
using Platform::eRiffResult;
using Platform::riffU16;
using Platform::riffU32;
using Platform::tRiffChunk;

namespace {

// The switch has no default label; `other` and any value outside the list end at the general open
// error.
tSoundCode openCode(eMediaOpenError error) {
  switch (error) {
    case eMediaOpenError::none: return kSoundOk;
    case eMediaOpenError::notFound: return kSoundErrNotFound;
    case eMediaOpenError::accessDenied: return kSoundErrAccess;
    case eMediaOpenError::invalid: return kSoundErrInvalidFile;
    case eMediaOpenError::network: return kSoundErrNetwork;
    case eMediaOpenError::pathNotFound: return kSoundErrPathNotFound;
    case eMediaOpenError::sharing: return kSoundErrSharing;
    case eMediaOpenError::tooManyOpen: return kSoundErrTooManyOpen;
    case eMediaOpenError::other: break;
  }
  return kSoundErrOpen;
}

tSoundCode fail(const char* name, tSoundCode code, const char* why) {
  logError("Sound: %s: %s (0x%04X)\n", name, why, unsigned(code));
  return code;
}

// Reads the optional sample-loop chunk that follows the data. Answers a
// warning or 0; the loop fields are set only for a usable loop.
tSoundCode loopRead(cRiffReader& reader, const tRiffChunk& riff, tSampleInfo& info) {
  tRiffChunk smpl;
  if (reader.descend(smpl, &riff, "smpl") != eRiffResult::ok) return kSoundOk;
  // The fixed part of the chunk is 36 bytes, with the number of loops at offset 28.
  uint8_t head[36];
  if (smpl.end - smpl.dataOffset < sizeof head || !reader.read(head, sizeof head)) return kSoundWarnLoopBad;
  const uint32_t loops = riffU32(head + 28);
  if (loops == 0) return kSoundOk;
  tSoundCode warning = loops > 1 ? kSoundWarnLoopMany : kSoundOk;
  // The loop records follow the fixed part and any vendor bytes are after them.
  uint8_t loop[24];
  // Measured from the current position to the chunk's end, so a loop count without a record behind
  // it does not make the reader run on into the next chunk.
  if (smpl.end - reader.position() < sizeof loop || !reader.read(loop, sizeof loop)) return kSoundWarnLoopBad;
  const uint32_t type = riffU32(loop + 4);
  uint32_t start = riffU32(loop + 8);
  const uint32_t end = riffU32(loop + 12);
  // A loop reaching past the last frame would play memory beyond the
  // sample, so the bound is the frame count, not the byte count.
  if (end < start || end > uint32_t(info.frames)) return kSoundWarnLoopBad;
  // An empty loop at a nonzero position becomes one from the beginning: 500 to 500 turns into 0 to
  // 500, length 500. With both at 0 the length stays 0.
  if (end > 0 && start == end) start = 0;
  info.loopStart = int(start);
  info.loopEnd = int(end);
  info.loopLength = int(end - start);
  info.loopType = int(type);
  // The loop's range is kept and only its type replaced. This warning takes the place of the one
  // for several loops.
  if (type > 2) {
    info.loopType = 0;
    warning = kSoundWarnLoopBad;
  }
  return warning;
}

tSoundCode wavRead(cRiffReader& reader, const char* name, tSampleInfo& info) {
  tRiffChunk riff, fmt, data;
  // At the top level only a chunk other than "RIFF" can claim more than
  // the file holds: whatever the file is, it is no RIFF form.
  eRiffResult found = reader.descend(riff, nullptr, "RIFF", "WAVE");
  if (found != eRiffResult::ok) return fail(name, kSoundErrNoWave, "not a RIFF WAVE file");

  found = reader.descend(fmt, &riff, "fmt ");
  if (found == eRiffResult::notFound) return fail(name, kSoundErrNoWave, "no format chunk");
  if (found != eRiffResult::ok) return fail(name, kSoundErrChunk, "unreadable chunk before the format");
  // Only the 16 bytes common to PCM formats are read; a longer chunk is accepted and the rest
  // skipped by ascend().
  uint8_t format[16];
  if (fmt.end - fmt.dataOffset < sizeof format) return fail(name, kSoundErrChunk, "format chunk too short");
  if (!reader.read(format, sizeof format)) return fail(name, kSoundErrChunk, "format chunk unreadable");
  const uint16_t tag = riffU16(format);
  const uint16_t channels = riffU16(format + 2);
  const uint32_t rate = riffU32(format + 4);
  const uint16_t bits = riffU16(format + 14);
  // The first failing test decides the code: a file that is neither PCM nor within 2 channels is
  // reported as not PCM.
  if (tag != 1) return fail(name, kSoundErrNotPcm, "not PCM");
  if (channels > 2) return fail(name, kSoundErrChannelsMany, "more than 2 channels");
  if (channels == 0) return fail(name, kSoundErrChannelsNone, "no channels");
  if (bits != 8 && bits != 16) return fail(name, kSoundErrBits, "bits per sample not 8 or 16");
  // Every frequency computation divides by the rate.
  if (rate == 0 || rate > uint32_t(INT_MAX)) return fail(name, kSoundErrInvalidFile, "bad sample rate");
  if (!reader.ascend(fmt)) return fail(name, kSoundErrChunk, "cannot leave the format chunk");

  found = reader.descend(data, &riff, "data");
  if (found == eRiffResult::notFound) return fail(name, kSoundErrNoData, "no data chunk");
  if (found != eRiffResult::ok) return fail(name, kSoundErrChunk, "data chunk runs past the end of the file");
  if (data.size == 0) return fail(name, kSoundErrNoData, "empty data chunk");
  // Size and position are stored as int, so both are bounded before the casts below.
  if (data.size > uint32_t(INT_MAX)) return fail(name, kSoundErrChunk, "data chunk too large");
  if (data.dataOffset > uint64_t(INT_MAX)) return fail(name, kSoundErrDataPosition, "data position out of range");

  info.sampleRate = int(rate);
  info.bits = bits;
  info.channels = channels;
  info.dataSize = int(data.size);
  info.dataOffset = int(data.dataOffset);
  // Whole frames only: 10 bytes of 16-bit stereo give 10 / 2 / 2 = 2 frames, and the last 2 bytes
  // are not counted. The earlier checks keep both divisors above 0.
  info.frames = info.dataSize / channels / (bits / 8);
  // 16-bit stereo gives 1 + 2 = 3, 8-bit mono 0 + 0 = 0.
  info.formatIndex = uint8_t((channels - 1) + (bits == 16 ? 2 : 0));
  info.bytesPerFrame = uint8_t(channels * (bits / 8));
  // loopRead() can return without touching these, and zeros then mean no loop.
  info.loopStart = info.loopEnd = info.loopLength = info.loopType = 0;
  if (!reader.ascend(data)) return fail(name, kSoundErrChunk, "cannot leave the data chunk");

  // Has to come after info.frames is set, since the loop's end is checked against it.
  tSoundCode warning = loopRead(reader, riff, info);
  if (warning) logInfo("Sound: %s: sample loop warning %u\n", name, unsigned(warning));
  return warning;
}

}  // namespace

tSoundCode wavInfoRead(const char* fileName, tSampleInfo& info) {
  if (!fileName || !*fileName) return fail("(no name)", kSoundErrInvalidFile, "empty file name");
  cRiffReader reader;
  const tSoundCode opened = openCode(reader.open(fileName));
  if (opened) return fail(fileName, opened, "cannot open");
  tSampleInfo read;
  const tSoundCode code = wavRead(reader, fileName, read);
  if (soundCodeIsError(code)) return code;
  read.fileName = fileName;
  info = std::move(read);
  return code;
}

tSoundCode wavInfoReadMemory(const uint8_t* data, size_t size, tSampleInfo& info) {
  cRiffReader reader;
  reader.openMemory(data, size);
  tSampleInfo read;
  const tSoundCode code = wavRead(reader, "(memory)", read);
  if (soundCodeIsError(code)) return code;
  // The caller's name is moved across first, because the next line overwrites the whole of `info`.
  read.fileName = std::move(info.fileName);
  info = std::move(read);
  return code;
}

}  // namespace Tarnwick::Util
