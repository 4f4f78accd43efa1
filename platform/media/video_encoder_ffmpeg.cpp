// The video encoder on FFmpeg: libavformat writes the container, libavcodec
// encodes, libswscale converts the RGB input to the codec's pixel format.
#include "platform/media/video_encoder.h"

#include <climits>
#include <cstring>

#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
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

std::string avError(const char* what, int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return std::string(what) + ": " + text;
}

// The largest picture side accepted; keeps every size product in range.
constexpr int kMaxSide = 16384;

}  // namespace

struct cVideoEncoder::cState {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  SwsContext* scaler = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  int inputWidth = 0, inputHeight = 0, inputBytes = 0;
  bool headerWritten = false;

  ~cState() {
    av_packet_free(&packet);
    av_frame_free(&frame);
    sws_freeContext(scaler);
    avcodec_free_context(&codec);
    if (format) {
      if (format->pb) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }

  // Sends a frame (or null to drain) and writes every packet that comes out.
  int encode(AVFrame* input) {
    int rc = avcodec_send_frame(codec, input);
    if (rc < 0) return rc;
    for (;;) {
      rc = avcodec_receive_packet(codec, packet);
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return 0;
      if (rc < 0) return rc;
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      rc = av_interleaved_write_frame(format, packet);
      if (rc < 0) return rc;
    }
  }
};

cVideoEncoder::cVideoEncoder() = default;
cVideoEncoder::~cVideoEncoder() { finish(); }

bool cVideoEncoder::active() const { return state_ != nullptr; }

bool cVideoEncoder::begin(const char* path, const tVideoStreamSettings& settings, int inputWidth,
                          int inputHeight, eVideoPixelFormat format, int fps) {
  finish();
  error_.clear();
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

  // Local files only: the file protocol alone, whatever the name looks like.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  std::string url = std::string("file:") + path;
  rc = avio_open2(&state->format->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, &options);
  av_dict_free(&options);
  if (rc < 0) return error_ = avError("open output", rc), false;
  rc = avformat_write_header(state->format, nullptr);
  if (rc < 0) {
    avio_closep(&state->format->pb);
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
  int rc = av_frame_make_writable(state_->frame);
  if (rc < 0) return error_ = avError("frame", rc), false;
  // Bottom-up input: start at the last stored row (the top of the picture)
  // and step backwards.
  const uint8_t* top = rows + rowBytes * size_t(state_->inputHeight - 1);
  const uint8_t* planes[4] = {top, nullptr, nullptr, nullptr};
  const int strides[4] = {-int(rowBytes), 0, 0, 0};
  sws_scale(state_->scaler, planes, strides, 0, state_->inputHeight, state_->frame->data,
            state_->frame->linesize);
  state_->frame->pts = timeMs;
  rc = state_->encode(state_->frame);
  if (rc < 0) return error_ = avError("encode", rc), false;
  return true;
}

bool cVideoEncoder::finish() {
  if (!state_) return true;
  bool ok = true;
  int rc = state_->encode(nullptr);
  if (rc < 0) ok = false, error_ = avError("drain", rc);
  if (state_->headerWritten) {
    rc = av_write_trailer(state_->format);
    if (rc < 0) ok = false, error_ = avError("trailer", rc);
  }
  state_.reset();
  return ok;
}

}  // namespace Tarnwick::Platform
