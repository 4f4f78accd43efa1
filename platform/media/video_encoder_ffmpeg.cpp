// The video encoder on FFmpeg: libavformat writes the container, libavcodec
// encodes, libswscale converts the RGB input to the codec's pixel format.
#include "platform/media/video_encoder.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace Tarnwick::Platform {

int videoPixelBytes(eVideoPixelFormat format) noexcept {
  switch (format) {
    case eVideoPixelFormat::bgr24: return 3;
    case eVideoPixelFormat::bgrx32: return 4;
    case eVideoPixelFormat::rgb555: return 2;
  }
  return 0;
}

namespace {

AVPixelFormat avFormat(eVideoPixelFormat format) {
  switch (format) {
    case eVideoPixelFormat::bgr24: return AV_PIX_FMT_BGR24;
    case eVideoPixelFormat::bgrx32: return AV_PIX_FMT_BGR0;
    case eVideoPixelFormat::rgb555: return AV_PIX_FMT_RGB555LE;
  }
  return AV_PIX_FMT_NONE;
}

// `code` is a negative FFmpeg error, so an errno value has to go through AVERROR first.
std::string avError(const char* what, int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return std::string(what) + ": " + text;
}

// The largest picture side accepted; keeps every size product in range.
constexpr int kMaxSide = 16384;
// Bytes the container's writes gather before they go to the file.
constexpr int kIoBufferSize = 32768;

#if LIBAVFORMAT_VERSION_MAJOR >= 61
using tIoBytes = const uint8_t*;
#else
using tIoBytes = uint8_t*;
#endif

}  // namespace

// Owns the FFmpeg objects and the file descriptor of one output. begin() fills it step by step in
// a local pointer, so an early return destroys it half built and the destructor has to accept null
// members. `io` keeps a raw pointer to this object, which must therefore stay at its address;
// moving the unique_ptr is fine.
struct cVideoEncoder::cState {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  SwsContext* scaler = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  int inputWidth = 0, inputHeight = 0, inputBytes = 0;
  bool headerWritten = false;
  // The file, written through `io`, at `position`; its size stays within
  // bytesMax, and `full` tells a write was refused for that.
  int fd = -1;
  AVIOContext* io = nullptr;
  int64_t position = 0;
  uint64_t bytesMax = UINT64_MAX;
  bool full = false;

  ~cState() {
    av_packet_free(&packet);
    av_frame_free(&frame);
    sws_freeContext(scaler);
    avcodec_free_context(&codec);
    if (format) avformat_free_context(format);
    if (io) {
      // The flush calls ioWrite, so the descriptor is closed only after it. The buffer is freed
      // through io->buffer because libavformat may have replaced the one passed in.
      avio_flush(io);
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
    if (fd >= 0) ::close(fd);
  }

  static int ioWrite(void* opaque, tIoBytes bytes, int size) {
    auto* state = static_cast<cState*>(opaque);
    // The test is on where this write would end, not on a running total, so rewriting earlier
    // bytes after a seek costs nothing. With bytesMax 100000 and position 98304, a write of 32768
    // would end at 131072 and is refused whole. Once set, `full` refuses every later write too.
    if (state->full || size < 0 || uint64_t(state->position) + uint64_t(size) > state->bytesMax) {
      state->full = true;
      return AVERROR(EFBIG);
    }
    for (int done = 0; done < size;) {
      // Writing at an explicit offset means ioSeek only has to change `position`.
      const ssize_t n = ::pwrite(state->fd, bytes + done, size_t(size - done), state->position + done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return AVERROR(n < 0 ? errno : EIO);
      done += int(n);
    }
    state->position += size;
    return size;
  }

  static int64_t ioSeek(void* opaque, int64_t offset, int whence) {
    auto* state = static_cast<cState*>(opaque);
    struct stat st;
    const bool sized = ::fstat(state->fd, &st) == 0;
    // AVSEEK_FORCE is a flag that may be combined with the mode. AVSEEK_SIZE only asks for the
    // file's size and moves nothing.
    switch (whence & ~AVSEEK_FORCE) {
      case AVSEEK_SIZE: return sized ? int64_t(st.st_size) : AVERROR(errno);
      case SEEK_SET: break;
      case SEEK_CUR: offset += state->position; break;
      case SEEK_END:
        if (!sized) return AVERROR(errno);
        offset += int64_t(st.st_size);
        break;
      default: return AVERROR(EINVAL);
    }
    if (offset < 0) return AVERROR(EINVAL);
    // An offset past the end is accepted; the limit is tested when something is written there.
    return state->position = offset;
  }

  // Sends a frame (or null to drain) and writes every packet that comes out.
  int encode(AVFrame* input) {
    int rc = avcodec_send_frame(codec, input);
    if (rc < 0) return rc;
    for (;;) {
      rc = avcodec_receive_packet(codec, packet);
      // EAGAIN means the codec wants another frame, EOF that draining is over; both are normal
      // ends.
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return 0;
      if (rc < 0) return rc;
      // avformat_write_header may have replaced the stream's time base: with 1/90000, a timestamp
      // of 40 ms becomes 3600.
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // Takes over the packet's data and leaves it blank, ready for the next receive without an
      // unref.
      rc = av_interleaved_write_frame(format, packet);
      if (rc < 0) return rc;
    }
  }
};

cVideoEncoder::cVideoEncoder() = default;
// Completes a file still open, but the result is lost; call finish() first to learn of a failure.
cVideoEncoder::~cVideoEncoder() { finish(); }

bool cVideoEncoder::active() const { return state_ != nullptr; }

// Checks the arguments and prepares codec, frame and scaler before opening the output, so a
// failure in those steps leaves an existing file at `path` untouched. The local state becomes
// state_ only once the header is written, so active() stays false until then.
bool cVideoEncoder::begin(const char* path, const tVideoStreamSettings& settings, int inputWidth,
                          int inputHeight, eVideoPixelFormat format, int fps) {
  finish();
  error_.clear();
  full_ = false;
  if (!path || !*path) return error_ = "no output file", false;
  if (inputWidth <= 0 || inputHeight <= 0 || inputWidth > kMaxSide || inputHeight > kMaxSide)
    return error_ = "bad input size", false;
  if (settings.width <= 0 || settings.height <= 0 || settings.width > kMaxSide || settings.height > kMaxSide)
    return error_ = "bad stream size", false;
  if (fps <= 0) return error_ = "bad frame rate", false;

  auto state = std::make_unique<cState>();
  const AVOutputFormat* container = av_guess_format(settings.container, nullptr, nullptr);
  const AVCodec* codec = avcodec_find_encoder_by_name(settings.codec);
  if (!container || !codec) return error_ = "container or codec not available", false;

  int rc = avformat_alloc_output_context2(&state->format, container, nullptr, nullptr);
  if (rc < 0) return error_ = avError("output context", rc), false;
  state->stream = avformat_new_stream(state->format, nullptr);
  state->codec = avcodec_alloc_context3(codec);
  state->frame = av_frame_alloc();
  state->packet = av_packet_alloc();
  if (!state->stream || !state->codec || !state->frame || !state->packet) return error_ = "out of memory", false;

  // The codecs of this family code whole 2x2 chroma blocks: keep sides even.
  const int width = (settings.width + 1) & ~1;
  // 321 becomes 322 and 320 stays 320; kMaxSide is even, so rounding can't pass it.
  const int height = (settings.height + 1) & ~1;
  AVCodecContext* c = state->codec;
  c->width = width;
  c->height = height;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  // Millisecond ticks, so every frame keeps exactly the time it was given.
  c->time_base = AVRational{1, 1000};
  c->framerate = AVRational{fps, 1};
  if (settings.bitRate > 0) c->bit_rate = settings.bitRate;
  if (settings.keyInterval > 0) c->gop_size = settings.keyInterval;
  c->max_b_frames = 0;
  // Some containers store the codec's setup data once in their header. The flag has to be set
  // before avcodec_open2, which produces that data, and the parameters are copied after it so that
  // they include it.
  if (state->format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  rc = avcodec_open2(c, codec, nullptr);
  if (rc < 0) return error_ = avError("codec", rc), false;
  rc = avcodec_parameters_from_context(state->stream->codecpar, c);
  if (rc < 0) return error_ = avError("stream parameters", rc), false;
  state->stream->time_base = c->time_base;

  state->frame->format = c->pix_fmt;
  state->frame->width = width;
  state->frame->height = height;
  rc = av_frame_get_buffer(state->frame, 0);
  if (rc < 0) return error_ = avError("frame", rc), false;

  state->scaler = sws_getContext(inputWidth, inputHeight, avFormat(format), width, height, c->pix_fmt,
                                 SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!state->scaler) return error_ = "no pixel conversion", false;
  state->inputWidth = inputWidth;
  state->inputHeight = inputHeight;
  state->inputBytes = videoPixelBytes(format);

  // A local file, whatever the name looks like, written here: its bytes are
  // counted as they go.
  state->fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (state->fd < 0) return error_ = avError("open output", AVERROR(errno)), false;
  state->bytesMax = settings.bytesMax;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
  if (buffer)
    state->io = avio_alloc_context(buffer, kIoBufferSize, 1, state.get(), nullptr, &cState::ioWrite, &cState::ioSeek);
  if (!state->io) {
    // No context took the buffer over, so it is freed here; av_free accepts null.
    av_free(buffer);
    return error_ = "out of memory", false;
  }
  state->format->pb = state->io;
  state->format->flags |= AVFMT_FLAG_CUSTOM_IO;
  rc = avformat_write_header(state->format, nullptr);
  if (rc < 0) {
    // Copied out first because the reset destroys the state. The reset also closes the file before
    // it is unlinked.
    full_ = state->full;
    state.reset();
    ::unlink(path);  // no half-made file is left behind
    return error_ = avError("header", rc), false;
  }
  state->headerWritten = true;
  state_ = std::move(state);
  return true;
}

bool cVideoEncoder::write(const uint8_t* rows, size_t size, int64_t timeMs) {
  if (!state_) return error_ = "not writing", false;
  const size_t rowBytes = size_t(state_->inputWidth) * size_t(state_->inputBytes);
  if (!rows || size != rowBytes * size_t(state_->inputHeight)) return error_ = "frame size mismatch", false;
  // The codec may still hold a reference to the last picture; the frame then gets a buffer of its
  // own, so scaling can't overwrite that picture.
  int rc = av_frame_make_writable(state_->frame);
  if (rc < 0) return error_ = avError("frame", rc), false;
  // Bottom-up input: start at the last stored row (the top of the picture)
  // and step backwards.
  const uint8_t* top = rows + rowBytes * size_t(state_->inputHeight - 1);
  const uint8_t* planes[4] = {top, nullptr, nullptr, nullptr};
  // For 4x3 bgr24, rowBytes is 12 and the rows are read at offsets 24, 12 and 0.
  const int strides[4] = {-int(rowBytes), 0, 0, 0};
  sws_scale(state_->scaler, planes, strides, 0, state_->inputHeight, state_->frame->data,
            state_->frame->linesize);
  state_->frame->pts = timeMs;
  rc = state_->encode(state_->frame);
  // Tested before rc so that the message names the limit. As `io` buffers its output, the refusal
  // can come on a later frame than the one whose bytes cross it.
  full_ = state_->full;
  if (full_) return error_ = "the file would pass " + std::to_string(state_->bytesMax) + " bytes", false;
  if (rc < 0) return error_ = avError("encode", rc), false;
  return true;
}

bool cVideoEncoder::finish() {
  if (!state_) return true;
  bool ok = true;
  // A null frame starts draining; the packets it releases have to be written before the trailer.
  int rc = state_->encode(nullptr);
  if (rc < 0) ok = false, error_ = avError("drain", rc);
  if (state_->headerWritten) {
    rc = av_write_trailer(state_->format);
    if (rc < 0) ok = false, error_ = avError("trailer", rc);
  }
  // Read after the trailer, whose writes can hit the limit as well, and before the reset. Its
  // message replaces a drain or trailer error.
  if (state_->full) {
    full_ = true;
    ok = false;
    error_ = "the file would pass " + std::to_string(state_->bytesMax) + " bytes";
  }
  // Runs on failure too, so the file is closed and a second finish() returns true.
  state_.reset();
  return ok;
}

}  // namespace Tarnwick::Platform
