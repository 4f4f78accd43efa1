/*
 * Encodes a sequence of uncompressed pictures into a video file. Construction only checks the
 * profile and file name and picks the output size; the encoder starts with the first frame, whose
 * size and depth bind the later ones. frameWrite and bitmapWrite each build a tFrame and dispatch
 * it through a table indexed by the current state. A failure reported through fail() closes the
 * writer and leaves it idle, where frames are refused.
 */
#include "util/movie/movie_writer.h"

#include <cstring>

#include "platform/media/video_encoder.h"
#include "util/base/debug.h"
#include "util/system/log.h"

namespace Tarnwick::Util {

using Platform::cVideoEncoder;
using Platform::eVideoPixelFormat;

namespace {

// The profiles a writer can be opened with, each with its stream.
constexpr tMovieProfile kProfiles[] = {
    {kMovieProfileCapture, "Video for capture (768 Kbps)", "asf", "wmv2", 320, 240, 768000, 3},
};

// Longest output file name accepted, in characters.
constexpr size_t kMaxFileName = 2048;
// Largest picture side and frame rate a stream can be described with; the
// frame times are whole milliseconds, so faster rates would repeat them.
constexpr int kMaxSide = 16384;
constexpr int kMaxFps = 1000;

// Leaves format unset when it returns false, so test the result first.
bool pixelFormat(int bits, eVideoPixelFormat& format) {
  switch (bits) {
    case 32: format = eVideoPixelFormat::bgrx32; return true;
    case 24: format = eVideoPixelFormat::bgr24; return true;
    case 16: format = eVideoPixelFormat::rgb555; return true;
    default: return false;
  }
}

}  // namespace

const tMovieProfile* movieProfileFind(const tGuid& id) {
  for (const auto& profile : kProfiles)
    if (profile.id == id) return &profile;
  return nullptr;
}

// Indexed by state_, so the order must match the values of stateIdle, stateOpened and
// stateWriting.
const cMovieWriterWMV::tFrameOperation cMovieWriterWMV::frameOperations_[3] = {
    &cMovieWriterWMV::frameIdle, &cMovieWriterWMV::frameBegin, &cMovieWriterWMV::frameNext};

// A failed open shows up as kMovieFail from the first frame; fps is also checked only then.
cMovieWriterWMV::cMovieWriterWMV(const char* outputFile, const tGuid& profile, int fps, int width, int height,
                                 uint64_t bytesMax)
    : fps_(fps), bytesMax_(bytesMax) {
  open(outputFile, profile, width, height);
}

cMovieWriterWMV::~cMovieWriterWMV() { close(); }

// The stored message is cut to 259 characters, the logged one is not. close() comes last because
// it destroys the encoder, which detail may come from.
tMovieResult cMovieWriterWMV::fail(const char* message, const std::string& detail) {
  message_ = message;
  if (message_.size() > 259) message_.resize(259);
  if (detail.empty()) logError("Movie writer: %s\n", message);
  else logError("Movie writer: %s (%s)\n", message, detail.c_str());
  close();
  return kMovieFail;
}

void cMovieWriterWMV::open(const char* outputFile, const tGuid& profile, int width, int height) {
  profile_ = movieProfileFind(profile);
  if (!profile_) {
    fail("Unable to Load System Profile");
    return;
  }
  width_ = profile_->width;
  height_ = profile_->height;
  // A zero for either side keeps the profile's size, so 640x0 gives 320x240. An unusable size is
  // logged but does not fail the open.
  if (width != 0 && height != 0) {
    if (width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide) {
      width_ = width;
      height_ = height;
    } else {
      logError("Movie writer: picture size %dx%d unusable, keeping %dx%d\n", width, height, width_, height_);
    }
  }
  if (!outputFile) {
    fail("Unable to Set Output Filename");
    return;
  }
  if (std::strlen(outputFile) > kMaxFileName) {
    fail("Unable to Convert Output Filename");
    return;
  }
  if (!*outputFile) {
    fail("Unable to Set Output Filename");
    return;
  }
  outputFile_ = outputFile;
  state_ = stateOpened;
}

void cMovieWriterWMV::close() {
  // Only a started stream is finished; an encoder whose begin() failed is just dropped.
  if (state_ == stateWriting && encoder_ && !encoder_->finish())
    logError("Movie writer: %s not completed (%s)\n", outputFile_.c_str(), encoder_->error().c_str());
  // Must be read before the reset, as the flag outlives the encoder.
  if (encoder_ && encoder_->full()) bytesMaxReached_ = true;
  encoder_.reset();
  sample_.clear();
  sample_.shrink_to_fit();
  profile_ = nullptr;
  state_ = stateIdle;
}

tMovieResult cMovieWriterWMV::frameIdle(const tFrame&) { return kMovieFail; }

tMovieResult cMovieWriterWMV::frameBegin(const tFrame& frame) {
  eVideoPixelFormat format;
  // frameNext relies on these limits: it divides by fps_, and the largest sample stays at 16384 *
  // 16384 * 4 bytes, or 1 GiB.
  if (!pixelFormat(frame.bits, format) || frame.width <= 0 || frame.height <= 0 || frame.width > kMaxSide ||
      frame.height > kMaxSide || fps_ <= 0 || fps_ > kMaxFps)
    return fail("Unable to Set Media Type");
  Platform::tVideoStreamSettings settings;
  settings.container = profile_->container;
  settings.codec = profile_->codec;
  settings.width = width_;
  settings.height = height_;
  settings.bitRate = profile_->bitRate;
  settings.keyInterval = profile_->keySeconds * fps_;
  settings.bytesMax = bytesMax_;
  encoder_ = std::make_unique<cVideoEncoder>();
  if (!encoder_->begin(outputFile_.c_str(), settings, frame.width, frame.height, format, fps_))
    return fail("Unable to Initialize Writing", encoder_->error());
  inputWidth_ = frame.width;
  inputHeight_ = frame.height;
  inputBits_ = frame.bits;
  // Set before the first write, so that if it fails close() still finishes the stream.
  state_ = stateWriting;
  return frameNext(frame);
}

tMovieResult cMovieWriterWMV::frameNext(const tFrame& frame) {
  // The stream's input was fixed by the first frame.
  if (frame.width != inputWidth_ || frame.height != inputHeight_ || frame.bits != inputBits_)
    return fail("Unable to Write Frame", "frame differs from the first in size or depth");
  const size_t rowBytes = size_t(frame.width) * size_t(frame.bits / 8);
  const size_t size = rowBytes * size_t(frame.height);
  sample_.resize(size);
  // Uncompressed RGB video stores the bottom row first.
  for (int row = 0; row < frame.height; ++row) {
    // The source advances by stride but the copy is packed, which drops row padding. For 240
    // top-down rows, row 0 lands in row 239.
    const uint8_t* from = frame.pixels + frame.stride * row;
    const int to = frame.rowsBottomUp ? row : frame.height - 1 - row;
    std::memcpy(sample_.data() + rowBytes * size_t(to), from, rowBytes);
  }
  if (!encoder_->write(sample_.data(), size, int64_t(sampleTime_)))
    return fail("Unable to Write Frame", encoder_->error());
  ++frames_;
  // Derived from the frame count, so rounding does not build up: at 30 fps the times run 33, 66,
  // 100 ms.
  sampleTime_ = uint64_t(frames_) * 1000u / uint64_t(fps_);
  return kMovieOk;
}

tMovieResult cMovieWriterWMV::dispatch(const tFrame& frame) {
  return (this->*frameOperations_[state_])(frame);
}

tMovieResult cMovieWriterWMV::frameWrite(int width, int height, const uint8_t* pixels, int bitsPerPixel,
                                         bool rowsBottomUp) {
  if (!TW_ASSERT(pixels)) return kMovieFail;
  // Rows are taken as tightly packed. A bad width or depth gives stride 0 and is refused by the
  // frame operation.
  const int64_t stride = width > 0 && bitsPerPixel > 0 ? int64_t(width) * (bitsPerPixel / 8) : 0;
  return dispatch(tFrame{width, height, bitsPerPixel, stride, rowsBottomUp, pixels});
}

tMovieResult cMovieWriterWMV::bitmapWrite(const tMovieBitmap& bitmap) {
  if (!TW_ASSERT(bitmap.pixels)) return kMovieFail;
  const int64_t rowBytes = bitmap.width > 0 && bitmap.bitsPerPixel > 0
                               ? int64_t(bitmap.width) * (bitmap.bitsPerPixel / 8) : 0;
  // Also rejects a negative stride, since rowBytes is at least 0. Padding is allowed: three 24-bit
  // pixels need 9 bytes and may have stride 12. This return leaves the writer's state unchanged.
  if (!TW_ASSERT(bitmap.stride >= rowBytes)) return kMovieFail;
  return dispatch(tFrame{bitmap.width, bitmap.height, bitmap.bitsPerPixel, bitmap.stride,
                         bitmap.rowsBottomUp, bitmap.pixels});
}

}  // namespace Tarnwick::Util
