// A video file encoder fed with uncompressed RGB frames, the way a media
// writer takes them: rows stored bottom-up, packed, in blue-green-red order.
// The frames are converted and scaled to the stream's size and encoded with
// their own timestamps in milliseconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Tarnwick::Platform {

enum class eVideoPixelFormat {
  bgr24,   // 3 bytes a pixel: blue, green, red
  bgrx32,  // 4 bytes a pixel: blue, green, red, unused
  rgb555,  // 16-bit little-endian words, 5 bits each of red, green, blue
};

// Bytes a pixel of a format.
int videoPixelBytes(eVideoPixelFormat format) noexcept;

struct tVideoStreamSettings {
  const char* container = "asf";
  const char* codec = "wmv2";
  int width = 0;        // size of the encoded pictures
  int height = 0;
  int64_t bitRate = 0;  // bits a second
  int keyInterval = 0;  // frames between key frames; 0 leaves the codec's default
  // The file's size is never taken past this: the write that would fails,
  // and so does the encoder from then on (full()).
  uint64_t bytesMax = UINT64_MAX;
};

class cVideoEncoder {
 public:
  cVideoEncoder();
  ~cVideoEncoder();
  cVideoEncoder(const cVideoEncoder&) = delete;
  cVideoEncoder& operator=(const cVideoEncoder&) = delete;

  // Creates the local file `path` and starts a stream for input frames of
  // inputWidth x inputHeight pixels at `fps` frames a second.
  bool begin(const char* path, const tVideoStreamSettings& settings, int inputWidth, int inputHeight,
             eVideoPixelFormat format, int fps);
  // Encodes one frame: inputHeight rows of inputWidth pixels, last row
  // first, no row padding. Timestamps must increase.
  bool write(const uint8_t* rows, size_t size, int64_t timeMs);
  // Drains the encoder, completes the file and closes it. Safe to call
  // when nothing was begun.
  bool finish();

  bool active() const;
  // Why the last call failed.
  const std::string& error() const { return error_; }
  // Whether the file reached the settings' bytesMax since begin: a write
  // past it was refused.
  bool full() const { return full_; }

 private:
  struct cState;
  std::unique_ptr<cState> state_;
  std::string error_;
  bool full_ = false;
};

}  // namespace Tarnwick::Platform
