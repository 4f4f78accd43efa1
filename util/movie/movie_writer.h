// Writes captured frames to a WMV movie file.
//
// A writer is made per capture with the output file, a profile, the frame
// rate, optionally the picture size and a bound on the file's bytes. It is
// a three-state machine: idle (nothing open: after a failure or after
// closing), opened, and writing, which the first frame enters, fixing the
// input size and pixel depth.
// Frame n is stamped n x 1000 / fps milliseconds. Any failure stores its
// message, releases everything and leaves the writer idle for good.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Platform {
class cVideoEncoder;
}

namespace Tarnwick::Util {

struct tGuid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
  bool operator==(const tGuid&) const = default;
};

// The profile the movie capture uses.
inline constexpr tGuid kMovieProfileCapture{
    0x74D01102, 0xE71A, 0x4820, {0x8F, 0x0D, 0x13, 0xD2, 0xEC, 0x1E, 0x48, 0x72}};

// What a profile identifier stands for: the stream it encodes.
struct tMovieProfile {
  tGuid id;
  const char* name;
  const char* container;
  const char* codec;
  int width;   // picture size used when the writer is given none
  int height;
  int64_t bitRate;
  int keySeconds;  // seconds between key frames
};

// The profile of an identifier, or null when there is none.
const tMovieProfile* movieProfileFind(const tGuid& id);

using tMovieResult = int32_t;
inline constexpr tMovieResult kMovieOk = 0;
inline constexpr tMovieResult kMovieFail = tMovieResult(0x80004005u);

// A picture in memory with its own row stride, as a window system's
// bitmap holds it; `pixels` starts at the first stored row.
struct tMovieBitmap {
  int width = 0;
  int height = 0;
  int stride = 0;        // bytes from one stored row to the next
  int bitsPerPixel = 0;  // 32 (blue, green, red, unused), 24 (blue, green, red) or 16 (5-5-5)
  bool rowsBottomUp = false;
  const uint8_t* pixels = nullptr;
};

class cMovieWriterWMV {
 public:
  enum eState { stateIdle = 0, stateOpened = 1, stateWriting = 2 };

  // A width or height of 0 keeps the profile's own picture size. The file
  // never grows past bytesMax: the frame (or the close) that would take it
  // past fails, and bytesMaxReached() tells so.
  cMovieWriterWMV(const char* outputFile, const tGuid& profile, int fps, int width, int height,
                  uint64_t bytesMax = UINT64_MAX);
  ~cMovieWriterWMV();
  cMovieWriterWMV(const cMovieWriterWMV&) = delete;
  cMovieWriterWMV& operator=(const cMovieWriterWMV&) = delete;

  // One frame of packed rows (width x bitsPerPixel / 8 bytes each), top row
  // first unless rowsBottomUp.
  tMovieResult frameWrite(int width, int height, const uint8_t* pixels, int bitsPerPixel, bool rowsBottomUp);
  tMovieResult bitmapWrite(const tMovieBitmap& bitmap);
  // Completes the file when writing; the writer is idle afterwards.
  void close();

  const char* message() const { return message_.c_str(); }
  eState state() const { return state_; }
  int framesWritten() const { return frames_; }
  // Whether the file reached bytesMax: it is not complete.
  bool bytesMaxReached() const { return bytesMaxReached_; }
  // Time of the next frame in milliseconds.
  uint64_t sampleTime() const { return sampleTime_; }

 private:
  struct tFrame {
    int width, height, bits;
    int64_t stride;
    bool rowsBottomUp;
    const uint8_t* pixels;
  };
  using tFrameOperation = tMovieResult (cMovieWriterWMV::*)(const tFrame&);
  static const tFrameOperation frameOperations_[3];

  void open(const char* outputFile, const tGuid& profile, int width, int height);
  tMovieResult fail(const char* message, const std::string& detail = {});
  tMovieResult frameIdle(const tFrame& frame);
  tMovieResult frameBegin(const tFrame& frame);
  tMovieResult frameNext(const tFrame& frame);
  tMovieResult dispatch(const tFrame& frame);

  const tMovieProfile* profile_ = nullptr;
  std::unique_ptr<Platform::cVideoEncoder> encoder_;
  std::string outputFile_;
  std::string message_ = "Method Succeeded";
  int width_ = 0;   // picture size of the stream
  int height_ = 0;
  int inputWidth_ = 0, inputHeight_ = 0, inputBits_ = 0;
  uint64_t sampleTime_ = 0;
  int fps_;
  eState state_ = stateIdle;
  int frames_ = 0;
  uint64_t bytesMax_;
  bool bytesMaxReached_ = false;
  std::vector<uint8_t> sample_;
};

}  // namespace Tarnwick::Util
