// WAV descriptions against files made by sox and Python's wave module, and
// against hand-made RIFF files for the damaged and unusual cases.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "tests/sound/sound_fixtures.h"
#include "tests/support/debug_capture.h"
#include "util/sound/wav_reader.h"

using namespace Tarnwick::Util;
using namespace TwSoundTest;

namespace {

// Files written by outside tools, with what the reader must make of them.
struct tToolCase {
  // Name inside the test's temporary folder. The Python script writes its files under these same
  // names, so the two lists have to agree.
  const char* file;
  // Null means the Python script has already written the file.
  const char* command;  // makes the file; {} is its path
  // 0 stands for a clean read. With any other value the test stops after comparing the code, so
  // the remaining fields of such a row are unused.
  tSoundCode code;
  // Bit depth and channel count in one number: 0 and 1 are 8-bit mono and stereo, 2 and 3 are
  // 16-bit mono and stereo.
  int formatIndex;
  int bytesPerFrame;
  int frames;  // -1: ask soxi
};

// Each file gets whole 0..255 ramps, then zero bytes up to the exact length. For py_s16.wav that
// is 100 * 2 * 2 = 400 bytes: one ramp of 256 and 144 zeros. Files shorter than 256 bytes hold
// zeros alone.
const char* kPythonWriter = R"PY(
import os, sys, wave
def w(name, channels, width, rate, frames):
    with wave.open(os.path.join(sys.argv[1], name), 'wb') as f:
        f.setnchannels(channels); f.setsampwidth(width); f.setframerate(rate)
        f.writeframes(bytes(range(256)) * (frames * channels * width // 256) + bytes(frames * channels * width % 256))
w('py_m8.wav', 1, 1, 8000, 123)
w('py_s8.wav', 2, 1, 11025, 77)
w('py_m16.wav', 1, 2, 22050, 50)
w('py_s16.wav', 2, 2, 44100, 100)
w('py_24.wav', 1, 3, 8000, 10)
w('py_3ch.wav', 3, 2, 8000, 10)
)PY";

// The expected codes also fix the order of the reader's checks. The format tag is judged before
// depth and channels, so 24-bit data gives kSoundErrBits from Python but kSoundErrNotPcm from sox.
const tToolCase kToolCases[] = {
    {"py_m8.wav", nullptr, 0, 0, 1, 123},
    {"py_s8.wav", nullptr, 0, 1, 2, 77},
    {"py_m16.wav", nullptr, 0, 2, 2, 50},
    // 400 bytes of stereo 16-bit data.
    {"py_s16.wav", nullptr, 0, 3, 4, 100},
    {"py_24.wav", nullptr, kSoundErrBits, 0, 0, 0},
    {"py_3ch.wav", nullptr, kSoundErrChannelsMany, 0, 0, 0},
    {"sox_m8.wav", "sox -n -r 8000 -c 1 -b 8 -e unsigned-integer {} synth 0.05 sine 440", 0, 0, 1, -1},
    {"sox_s8.wav", "sox -n -r 11025 -c 2 -b 8 -e unsigned-integer {} synth 0.03 sine 440", 0, 1, 2, -1},
    {"sox_m16.wav", "sox -n -r 16000 -c 1 -b 16 {} synth 0.03 sine 300", 0, 2, 2, -1},
    {"sox_s16.wav", "sox -n -r 44100 -c 2 -b 16 {} synth 0.02 sine 440", 0, 3, 4, -1},
    // sox stores floats with format tag 3, and 24-bit or 3-channel PCM in
    // the extensible format (tag 0xFFFE): neither is plain PCM.
    {"sox_float.wav", "sox -n -r 8000 -c 1 -b 32 -e floating-point {} synth 0.01 sine 440", kSoundErrNotPcm, 0, 0, 0},
    {"sox_24.wav", "sox -n -r 8000 -c 1 -b 24 {} synth 0.01 sine 440", kSoundErrNotPcm, 0, 0, 0},
    {"sox_3ch.wav", "sox -n -r 8000 -c 3 -b 16 {} synth 0.01 sine 440", kSoundErrNotPcm, 0, 0, 0},
};

// The command arrives by value, so the table's text stays untouched. It must contain {}, because
// replace throws when find returns npos. The single quotes keep spaces in the path from splitting
// the shell argument.
std::string replaced(std::string command, const std::string& path) {
  size_t at = command.find("{}");
  return command.replace(at, 2, "'" + path + "'");
}

}  // namespace

TEST(WavReader, FilesFromSoxAndPython) {
  if (!toolExists("sox") || !toolExists("soxi") || !toolExists("python3")) GTEST_SKIP() << "sox or python3 missing";
  cTempFolder folder;
  const std::string script = folder.file("write.py");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // script before python3 opens it.
  std::ofstream(script) << kPythonWriter;
  ASSERT_EQ(shellRun("python3 '" + script + "' '" + folder.path().string() + "'"), 0);

  for (const auto& c : kToolCases) {
    SCOPED_TRACE(c.file);
    const std::string path = folder.file(c.file);
    if (c.command) {
      ASSERT_EQ(shellRun(replaced(c.command, path) + " 2>&1"), 0);
    }
    int frames = c.frames;
    // A length in seconds need not be a whole number of frames: 0.03 s at 11025 Hz is 330.75. soxi
    // reports how many sox really wrote, counted per channel.
    if (frames < 0) {
      std::string out;
      ASSERT_EQ(shellRun("soxi -s '" + path + "'", &out), 0);
      // stoi stops at the newline after the number and throws if the output doesn't start with
      // one.
      frames = std::stoi(out);
    }

    tSampleInfo info;
    EXPECT_EQ(wavInfoRead(path.c_str(), info), c.code);
    if (c.code) continue;
    EXPECT_EQ(info.frames, frames);
    EXPECT_EQ(info.formatIndex, c.formatIndex);
    EXPECT_EQ(info.bytesPerFrame, c.bytesPerFrame);
    EXPECT_EQ(info.dataSize, frames * c.bytesPerFrame);
    // The low bit of the index is the channel count less one, so index 3 gives 3 % 2 + 1 = 2
    // channels, and the next check takes 16 bits from 3 >= 2.
    EXPECT_EQ(info.channels, c.formatIndex % 2 + 1);
    EXPECT_EQ(info.bits, c.formatIndex >= 2 ? 16 : 8);
    EXPECT_EQ(info.fileName, path);
    EXPECT_EQ(info.loopStart + info.loopEnd + info.loopLength + info.loopType, 0);

    // The data offset is where the file's "data" chunk body starts.
    const auto bytes = readFile(path);
    const char tag[] = "data";
    // The array also holds a terminating zero, so the search ends at tag + 4 to match just the
    // four letters. The 8 added below skips the chunk's name and its 32-bit size.
    auto at = std::search(bytes.begin(), bytes.end(), tag, tag + 4);
    ASSERT_NE(at, bytes.end());
    EXPECT_EQ(info.dataOffset, int(at - bytes.begin()) + 8);
    // Both values are widened before the addition so that the sum can't overflow an int.
    EXPECT_LE(size_t(info.dataOffset) + size_t(info.dataSize), bytes.size());
  }
  // The sample rate as the tools wrote it.
  tSampleInfo info;
  // The table has no column for the rate, so two files with different rates are read again.
  ASSERT_EQ(wavInfoRead(folder.file("py_s8.wav").c_str(), info), 0);
  EXPECT_EQ(info.sampleRate, 11025);
  ASSERT_EQ(wavInfoRead(folder.file("sox_s16.wav").c_str(), info), 0);
  EXPECT_EQ(info.sampleRate, 44100);
}

namespace {

struct tBytesCase {
  const char* name;
  std::vector<uint8_t> bytes;
  tSoundCode code;
};

// Chunks land in the file in the order of the builder calls. Several causes share a code: a
// missing format chunk is reported like a file that is no WAVE at all, and an empty data chunk
// like an absent one.
std::vector<tBytesCase> damagedCases() {
  using B = cRiffBuilder;
  std::vector<tBytesCase> cases = {
      {"no channels", B().fmt(1, 0, 8000, 8).data(10).file(), kSoundErrChannelsNone},
      {"no format chunk", B().data(10).file(), kSoundErrNoWave},
      {"not a RIFF file", B().fmt(1, 1, 8000, 8).data(10).file("WAVE", ~0u, "RIFX"), kSoundErrNoWave},
      {"RIFF of another form", B().fmt(1, 1, 8000, 8).data(10).file("AVI "), kSoundErrNoWave},
      {"no data chunk", B().fmt(1, 1, 8000, 8).file(), kSoundErrNoData},
      {"empty data chunk", B().fmt(1, 1, 8000, 8).data(0).file(), kSoundErrNoData},
      {"format chunk of 14 bytes", B().fmt(1, 1, 8000, 8, 14).data(10).file(), kSoundErrChunk},
      {"sample rate 0", B().fmt(1, 1, 0, 8).data(10).file(), kSoundErrInvalidFile},
      {"ADPCM", B().fmt(2, 1, 8000, 4).data(10).file(), kSoundErrNotPcm},
      {"32-bit PCM", B().fmt(1, 1, 8000, 32).data(12).file(), kSoundErrBits},
      {"data past the end of the file", B().fmt(1, 1, 8000, 8).rawChunk("data", 1000, std::vector<uint8_t>(10)).file(),
       kSoundErrChunk},
      // 0xFFFFFFF8 + 8 wraps a 32-bit offset back to this chunk's own start.
      {"chunk size wrapping around",
       B().rawChunk("junk", 0xFFFFFFF8u, {}).fmt(1, 1, 8000, 8).data(10).file(), kSoundErrChunk},
      {"chunk size past the form", B().fmt(1, 1, 8000, 8).rawChunk("LIST", 0x7FFFFFF0u, {1, 2, 3}).data(10).file(),
       kSoundErrChunk},
      {"empty input", {}, kSoundErrNoWave},
      {"bare header", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, kSoundErrNoWave},
      // Its first "size" runs far past the end: still no RIFF form at all.
      {"text file", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}, kSoundErrNoWave},
  };
  // Cut inside the format chunk.
  auto cut = B().fmt(1, 1, 8000, 8).data(10).file();
  // Keeps the 12-byte form header, the 8-byte chunk header and 10 bytes of the format body. The
  // stored sizes are unchanged, so the chunk now claims more than the buffer holds.
  cut.resize(12 + 8 + 10);
  cases.push_back({"cut inside the format chunk", cut, kSoundErrChunk});
  return cases;
}

}  // namespace

TEST(WavReader, DamagedFilesGiveTheirCodes) {
  for (const auto& c : damagedCases()) {
    SCOPED_TRACE(c.name);
    tSampleInfo info;
    // A marker that no case could produce from its data, so any write to the field during a failed
    // read shows up.
    info.frames = 1234;
    // For the empty input, data() may be null, with a size of 0.
    EXPECT_EQ(wavInfoReadMemory(c.bytes.data(), c.bytes.size(), info), c.code);
    EXPECT_EQ(info.frames, 1234) << "a failed read leaves the description alone";
  }
}

TEST(WavReader, EachProblemIsOneLogLine) {
  // Must exist before the reads below, since it collects what they log.
  Tarnwick::Test::cDebugCapture capture;
  for (const auto& c : damagedCases()) {
    tSampleInfo info;
    // The result is ignored here because the previous test compares the codes.
    wavInfoReadMemory(c.bytes.data(), c.bytes.size(), info);
  }
  const std::vector<std::string> texts = capture.texts();
  ASSERT_FALSE(texts.empty());
  for (const std::string& text : texts) {
    // Calling back() on an empty string is undefined, so this has to stop the test first.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << text;
  }
}

TEST(WavReader, ToleratedLayouts) {
  using B = cRiffBuilder;
  tSampleInfo info;
  // An odd-sized chunk with its pad byte before the data, and a longer
  // format chunk (the 18-byte form with its extra size field).
  auto bytes = B().fmt(1, 2, 22050, 16, 18).chunk("LIST", {1, 2, 3}).data(400).file();
  ASSERT_EQ(wavInfoReadMemory(bytes.data(), bytes.size(), info), 0);
  EXPECT_EQ(info.frames, 100);
  EXPECT_EQ(info.formatIndex, 3);
  EXPECT_EQ(info.bytesPerFrame, 4);
  // 12 + 26 + 12 + 8 = 58: the three LIST bytes take four with their padding. A reader that missed
  // the pad byte would look for the next chunk one byte early.
  EXPECT_EQ(info.dataOffset, 12 + (8 + 18) + (8 + 4) + 8);
  // A form size larger than the file, as a writer that could not seek back
  // leaves it.
  bytes = B().fmt(1, 1, 8000, 8).data(10).file("WAVE", 0xFFFFFFF0u);
  // Only the form size is forgiven in this way; a chunk whose own size runs past the end is
  // refused with kSoundErrChunk in the damaged cases.
  ASSERT_EQ(wavInfoReadMemory(bytes.data(), bytes.size(), info), 0);
  EXPECT_EQ(info.frames, 10);
}

// Loop trouble gives a warning code, not a failure: the sound itself is still described, so every
// row expects 100 frames. The loop chunk follows the data here, so the reader has to go on past
// the data chunk to find it.
TEST(WavReader, SampleLoops) {
  using B = cRiffBuilder;
  struct tLoopCase {
    const char* name;
    std::vector<uint8_t> bytes;
    tSoundCode code;
    int start, end, length, type;
  };
  // 400 bytes of stereo 16-bit data: 100 frames.
  auto wav = [] { return B().fmt(1, 2, 22050, 16).data(400); };
  // Loops are given as type, start, end, and the length is end - start: 80 - 20 = 60. Equal ends
  // mean a loop from the beginning, so 10, 10 becomes 0 to 10. The end may equal the frame count
  // but not exceed it. A bad range drops the loop, an unknown type keeps the range with type 0,
  // and of two loops the first is kept.
  const tLoopCase cases[] = {
      {"no loop chunk", wav().file(), 0, 0, 0, 0, 0},
      {"loop 20 to 80", wav().smpl({{{1, 20, 80}}}).file(), 0, 20, 80, 60, 1},
      {"start equal to end", wav().smpl({{{0, 10, 10}}}).file(), 0, 0, 10, 10, 0},
      {"end at the last frame", wav().smpl({{{0, 0, 100}}}).file(), 0, 0, 100, 100, 0},
      {"end beyond the data", wav().smpl({{{0, 0, 401}}}).file(), kSoundWarnLoopBad, 0, 0, 0, 0},
      // Within the 400 bytes but past frame 100: the samples end first.
      {"end beyond the frames", wav().smpl({{{0, 0, 200}}}).file(), kSoundWarnLoopBad, 0, 0, 0, 0},
      {"end before start", wav().smpl({{{0, 50, 40}}}).file(), kSoundWarnLoopBad, 0, 0, 0, 0},
      {"type above 2", wav().smpl({{{7, 5, 50}}}).file(), kSoundWarnLoopBad, 5, 50, 45, 0},
      {"two loops", wav().smpl({{{2, 5, 50}}, {{0, 1, 2}}}).file(), kSoundWarnLoopMany, 5, 50, 45, 2},
      {"counted loop missing", wav().smpl({}, 1).file(), kSoundWarnLoopBad, 0, 0, 0, 0},
      {"loop record cut", wav().smpl({{{0, 5, 50}}}, ~0u, 4).file(), kSoundWarnLoopBad, 0, 0, 0, 0},
      {"fixed part cut", wav().smpl({}, 0, 8).file(), kSoundWarnLoopBad, 0, 0, 0, 0},
      {"zero loops", wav().smpl({}, 0).file(), 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop so that no loop values carry over from the row before.
    tSampleInfo info;
    EXPECT_EQ(wavInfoReadMemory(c.bytes.data(), c.bytes.size(), info), c.code);
    EXPECT_EQ(info.frames, 100);
    EXPECT_EQ(info.loopStart, c.start);
    EXPECT_EQ(info.loopEnd, c.end);
    EXPECT_EQ(info.loopLength, c.length);
    EXPECT_EQ(info.loopType, c.type);
  }
}

TEST(WavReader, OpenFailures) {
  cTempFolder folder;
  // Nothing ever opens the pipe for writing, so a blocking open for reading would hang the test.
  ASSERT_EQ(::mkfifo(folder.file("pipe.wav").c_str(), 0600), 0);
  fs::create_directory(folder.path() / "folder.wav");
  struct {
    // Owns its text, because the paths are temporaries built in the initializer.
    std::string name;
    tSoundCode code;
  } cases[] = {
      {"", kSoundErrInvalidFile},
      {folder.file("missing.wav"), kSoundErrNotFound},
      {folder.file("missing/tone.wav"), kSoundErrPathNotFound},
      {folder.file("folder.wav"), kSoundErrAccess},
      // A named pipe would block a plain open; it is not a sample file.
      {folder.file("pipe.wav"), kSoundErrInvalidFile},
      {folder.file(std::string(5000, 'a')), kSoundErrInvalidFile},
  };
  for (const auto& c : cases) {
    // Shortens the 5000-letter name in failure messages.
    SCOPED_TRACE(c.name.substr(0, 80));
    tSampleInfo info;
    EXPECT_EQ(wavInfoRead(c.name.c_str(), info), c.code);
  }
  tSampleInfo info;
  // Kept out of the table because a std::string can't be made from a null pointer.
  EXPECT_EQ(wavInfoRead(nullptr, info), kSoundErrInvalidFile);
}

TEST(WavReader, BackslashSeparatorsOfStoredNames) {
  cTempFolder folder;
  fs::create_directory(folder.path() / "sounds");
  auto bytes = cRiffBuilder().fmt(1, 1, 8000, 8).data(10).file();
  writeFile(folder.file("sounds/tone.wav"), bytes);
  tSampleInfo info;
  // On POSIX a backslash is an ordinary file name character, so opening this name unchanged would
  // look for a single file called sounds\tone.wav and miss it.
  const std::string name = folder.path().string() + "/sounds\\tone.wav";
  ASSERT_EQ(wavInfoRead(name.c_str(), info), 0);
  EXPECT_EQ(info.frames, 10);
  // The description keeps the name as the caller passed it, backslash included, not the converted
  // path.
  EXPECT_EQ(info.fileName, name);
}
