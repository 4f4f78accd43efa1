// Movies on FFmpeg: libavformat reads the container from memory through a
// custom I/O context (it never opens a path or URL itself), libavcodec
// decodes the first video stream, libswscale converts each frame to
// B8G8R8A8.
#include "platform/media/movie_player.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "platform/media/movie_boxes.h"
#include "platform/system/clock.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace Tarnwick::Platform {

namespace {

constexpr int kIoBufferSize = 1 << 16;
// What the format probe may read and decode to learn the streams: the mov
// demuxer finds sizes and codecs in the file's header, so a little suffices.
constexpr int64_t kProbeBytes = int64_t(1) << 21;
constexpr int64_t kAnalyseMicroseconds = 2 * int64_t(AV_TIME_BASE);
constexpr auto kTaskInterval = std::chrono::milliseconds(10);
// libswscale writes a little past the last row of a packed picture it
// scales up (8 bytes seen, turning a 1 x 1 picture into a 2 x 3 one): the
// frame buffers end with room for that.
constexpr size_t kScalerSlack = 64;

std::string avError(const char* what, int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return std::string(what) + ": " + text;
}

// Whatever a container refers to (data references, playlists, other
// segments) is never opened: the movie is the bytes it was given.
int refuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

int64_t nowNs() { return int64_t(clockNanoseconds()); }

bool frameSizeAcceptable(int width, int height) {
  return width > 0 && height > 0 && width <= cMoviePlayer::kSideMax && height <= cMoviePlayer::kSideMax &&
         int64_t(width) * height <= cMoviePlayer::kPixelsMax;
}

uint64_t shownFrameBytes(int width, int height) {
  return uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0)) * 4 + kScalerSlack;
}

// The bits of an H.264 NAL unit's payload, its emulation-prevention bytes
// taken out; reads past the end give 0 and mark the reader bad.
class cNalBits {
 public:
  cNalBits(const uint8_t* data, size_t size) {
    int zeros = 0;
    for (size_t i = 0; i < size; ++i) {
      if (zeros >= 2 && data[i] == 3) {
        zeros = 0;
        continue;
      }
      bytes_.push_back(data[i]);
      zeros = data[i] == 0 ? zeros + 1 : 0;
    }
  }
  uint32_t bits(int n) {
    uint32_t value = 0;
    for (int i = 0; i < n; ++i) {
      if (at_ >= bytes_.size() * 8) {
        bad_ = true;
        return 0;
      }
      value = (value << 1) | ((bytes_[at_ / 8] >> (7 - at_ % 8)) & 1u);
      ++at_;
    }
    return value;
  }
  uint32_t ue() {
    int zeros = 0;
    while (!bad_ && bits(1) == 0)
      if (++zeros > 31) bad_ = true;
    return bad_ ? 0 : (uint32_t(1) << zeros) - 1 + bits(zeros);
  }
  int32_t se() {
    const uint32_t k = ue();
    return k & 1 ? int32_t((k + 1) / 2) : -int32_t(k / 2);
  }
  bool bad() const { return bad_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t at_ = 0;
  bool bad_ = false;
};

constexpr int kH264FramesMax = 16;

// The reference frames a sequence parameter set (a NAL unit of type 7,
// header byte included) lets the decoder keep; -1 when it does not read.
int h264SpsReferences(const uint8_t* nal, size_t size) {
  if (size < 4 || (nal[0] & 0x1F) != 7) return -1;
  cNalBits in(nal + 1, size - 1);
  const uint32_t profile = in.bits(8);
  in.bits(16);  // constraint flags, level
  in.ue();      // its id
  static constexpr uint32_t kHighProfiles[] = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
  if (std::find(std::begin(kHighProfiles), std::end(kHighProfiles), profile) != std::end(kHighProfiles)) {
    const uint32_t chroma = in.ue();
    if (chroma == 3) in.bits(1);
    in.ue();  // bit depths
    in.ue();
    in.bits(1);
    if (in.bits(1)) {
      for (int i = 0; i < (chroma != 3 ? 8 : 12) && !in.bad(); ++i) {
        if (!in.bits(1)) continue;
        int last = 8, next = 8;
        for (int j = 0; j < (i < 6 ? 16 : 64) && !in.bad(); ++j) {
          if (next != 0) next = (last + in.se() + 256) % 256;
          last = next == 0 ? last : next;
        }
      }
    }
  }
  in.ue();  // frame number length
  const uint32_t order = in.ue();
  if (order == 0) {
    in.ue();
  } else if (order == 1) {
    in.bits(1);
    in.se();
    in.se();
    const uint32_t cycle = in.ue();
    if (cycle > 255) return -1;
    for (uint32_t i = 0; i < cycle && !in.bad(); ++i) in.se();
  }
  const uint32_t references = in.ue();
  return in.bad() ? -1 : int(std::min<uint32_t>(references, kH264FramesMax));
}

// The most reference frames the parameter sets of an H.264 stream's
// configuration (avcC, or start codes) let its decoder keep; the most any
// may when none reads.
int h264References(const uint8_t* data, size_t size) {
  int most = -1;
  if (size >= 7 && data[0] == 1) {
    size_t at = 6;
    for (int n = data[5] & 0x1F; n > 0 && at + 2 <= size; --n) {
      const size_t length = size_t(data[at]) << 8 | data[at + 1];
      at += 2;
      if (length > size - at) break;
      most = std::max(most, h264SpsReferences(data + at, length));
      at += length;
    }
  } else {
    for (size_t at = 0; at + 3 < size; ++at) {
      if (data[at] != 0 || data[at + 1] != 0 || data[at + 2] != 1) continue;
      size_t end = at + 3;
      while (end + 2 < size && !(data[end] == 0 && data[end + 1] == 0 && data[end + 2] <= 1)) ++end;
      if (end + 2 >= size) end = size;
      most = std::max(most, h264SpsReferences(data + at + 3, end - at - 3));
      at = end - 1;
    }
  }
  return most < 0 ? kH264FramesMax : most;
}

// The pictures a decoder of the stream keeps to decode the next: none
// beside the one it decodes for pictures coded alone, the previous one for
// codecs that paint over it, the references its parameter sets allow for
// H.264, and the most the remaining codecs may (16 for HEVC, 8 for VP9
// and AV1) otherwise.
int picturesReferenced(const AVCodecParameters* stream) {
  switch (stream->codec_id) {
    case AV_CODEC_ID_H264:
      return h264References(stream->extradata, stream->extradata ? size_t(std::max(stream->extradata_size, 0)) : 0);
    case AV_CODEC_ID_QTRLE:
    case AV_CODEC_ID_RPZA:
    case AV_CODEC_ID_SMC:
    case AV_CODEC_ID_CINEPAK:
    case AV_CODEC_ID_MSRLE:
    case AV_CODEC_ID_8BPS:
      return 1;
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO:
    case AV_CODEC_ID_MPEG4:
    case AV_CODEC_ID_H263:
    case AV_CODEC_ID_H263P:
      return 2;
    case AV_CODEC_ID_VP8:
      return 3;
    case AV_CODEC_ID_VP9:
    case AV_CODEC_ID_AV1:
      return 8;
    default:
      break;
  }
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(stream->codec_id);
  return descriptor && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY) ? 0 : kH264FramesMax;
}

}  // namespace

struct cMoviePlayer::cState {
  std::vector<uint8_t> bytes;
  int64_t inputPosition = 0;

  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwsContext* scaler = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  int streamIndex = -1;
  AVRational timeBase{1, 1000};
  int64_t startTs = 0;  // stream time of the movie's beginning
  int width = 0;
  int height = 0;
  int64_t durationMs = 0;
  tHold hold;

  // What the decoder's pictures hold now, and the sides no picture of the
  // stream passes (its declared size, padded as decoders pad).
  std::atomic<uint64_t> pictureBytes{0};
  int pictureWidthMax = 0;
  int pictureHeightMax = 0;
  // Set once the decoder met a frame past what was charged: the movie
  // stops. The text is written before the flag.
  std::atomic<bool> failed{false};
  std::string failureText;

  // The decoder and what it has read ahead: the task thread and the
  // caller's seeks take turns.
  std::mutex decodeLock;
  bool pending = false;   // `frame` holds a decoded frame not yet shown
  int64_t pendingMs = 0;  // its time
  int64_t lastMs = 0;     // time of the frame decoded before it
  bool draining = false;  // the demuxer is exhausted; the decoder gives its last frames
  std::atomic<bool> ended{false};  // the last frame was shown: nothing waits

  // The frame shown (front) and the one being drawn (back), packed rows of
  // the shown size. Left uninitialised when made: each is written whole by
  // the scaler before it is shown (an 8K movie's are 256 MiB each).
  mutable std::mutex frameLock;
  std::unique_ptr<uint8_t[]> front, back;

  // The movie's clock: while playing, the position is the clock's time since
  // startNs; stopped, it is heldMs.
  mutable std::mutex clockLock;
  bool playing = false;
  bool active = true;
  int64_t startNs = 0;
  int64_t heldMs = 0;

  ~cState() {
    av_packet_free(&packet);
    av_frame_free(&frame);
    sws_freeContext(scaler);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
  }

  static int read(void* opaque, uint8_t* buffer, int size) {
    auto* self = static_cast<cState*>(opaque);
    const int64_t left = int64_t(self->bytes.size()) - self->inputPosition;
    if (left <= 0) return AVERROR_EOF;
    const int n = int(std::min<int64_t>(left, size));
    std::memcpy(buffer, self->bytes.data() + self->inputPosition, size_t(n));
    self->inputPosition += n;
    return n;
  }

  static int64_t seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<cState*>(opaque);
    const int64_t size = int64_t(self->bytes.size());
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return size;
    int64_t base;
    switch (whence) {
      case SEEK_SET: base = 0; break;
      case SEEK_CUR: base = self->inputPosition; break;
      case SEEK_END: base = size; break;
      default: return AVERROR(EINVAL);
    }
    if (offset > size - base || offset < -base) return AVERROR(EINVAL);
    self->inputPosition = base + offset;
    return self->inputPosition;
  }

  int64_t positionMsLocked(int64_t now) const {
    int64_t ms = playing ? (now - startNs) / 1000000 : heldMs;
    ms = std::max<int64_t>(ms, 0);
    return durationMs > 0 ? std::min(ms, durationMs) : ms;
  }

  // Stops the movie: the decoder met a frame past what it was charged for.
  void fail(const std::string& why) {
    if (failed) return;
    failureText = why;
    failed = true;
    ended = true;
  }
  std::string sizeText(int w, int h) const { return std::to_string(w) + " x " + std::to_string(h); }
  // Stops the movie at a frame larger than it declares: `frame` names it.
  void failLarger(const std::string& frame) {
    fail(frame + " is larger than the " + sizeText(width, height) + " the movie declares");
  }

  // Decodes the next frame of the stream into `frame`; false at the end of
  // the stream, on an error the decoder cannot step over, or once a frame
  // passes what was charged.
  bool decodeNext() {
    for (;;) {
      if (failed) return false;
      int rc = avcodec_receive_frame(codec, frame);
      if (rc == 0) {
        // Decoders that hand out pictures of their own are held to the
        // declared size here.
        if (frame->width <= width && frame->height <= height) return true;
        failLarger("a frame of " + sizeText(frame->width, frame->height));
        av_frame_unref(frame);
        return false;
      }
      // The decoder refuses a picture past its pixel limit as an invalid
      // argument.
      if (rc == AVERROR(EINVAL)) failLarger("a frame");
      if (rc != AVERROR(EAGAIN) || draining) return false;
      rc = av_read_frame(format, packet);
      if (rc < 0) {
        draining = true;
        if (avcodec_send_packet(codec, nullptr) < 0) return false;
        continue;
      }
      // A packet the decoder refuses is skipped; the next may decode.
      if (packet->stream_index == streamIndex) rc = avcodec_send_packet(codec, packet);
      av_packet_unref(packet);
      if (rc == AVERROR(EINVAL)) failLarger("a frame");
    }
  }

  // Every picture the decoder makes is counted while it lives, and refused
  // when larger than the declared size or past the bytes charged.
  struct tCounted {
    AVBufferRef* picture;
    cState* owner;
    uint64_t bytes;
  };
  static void countedFree(void* opaque, uint8_t*) {
    auto* counted = static_cast<tCounted*>(opaque);
    counted->owner->pictureBytes -= counted->bytes;
    av_buffer_unref(&counted->picture);
    delete counted;
  }
  static int countedBuffer(AVCodecContext* codec, AVFrame* picture, int flags) {
    auto* self = static_cast<cState*>(codec->opaque);
    if (picture->width > self->pictureWidthMax || picture->height > self->pictureHeightMax) {
      self->failLarger("a frame of " + self->sizeText(picture->width, picture->height));
      return AVERROR(EINVAL);
    }
    const int rc = avcodec_default_get_buffer2(codec, picture, flags);
    if (rc < 0) return rc;
    uint64_t bytes = 0;
    for (const AVBufferRef* buffer : picture->buf)
      if (buffer) bytes += buffer->size;
    for (int i = 0; i < picture->nb_extended_buf; ++i) bytes += picture->extended_buf[i]->size;
    if (self->pictureBytes + bytes > self->hold.decodedBytes) {
      self->fail("its decoder's pictures would hold more than the " + std::to_string(self->hold.decodedBytes) +
                 " bytes charged");
      av_frame_unref(picture);
      return AVERROR(EINVAL);
    }
    auto* counted = new (std::nothrow) tCounted{picture->buf[0], self, bytes};
    AVBufferRef* outer =
        counted ? av_buffer_create(counted->picture->data, counted->picture->size, countedFree, counted, 0) : nullptr;
    if (!outer) {
      delete counted;
      av_frame_unref(picture);
      return AVERROR(ENOMEM);
    }
    picture->buf[0] = outer;
    self->pictureBytes += bytes;
    return 0;
  }

  int64_t frameMs() const {
    int64_t ts = frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) ts = frame->pts;
    if (ts == AV_NOPTS_VALUE) return lastMs;
    return av_rescale_q(ts - startTs, timeBase, AVRational{1, 1000});
  }

  // Reads ahead one frame when none is waiting; false at the end.
  bool fetch() {
    if (pending) return true;
    if (ended || !decodeNext()) {
      ended = true;
      return false;
    }
    pending = true;
    pendingMs = std::max(frameMs(), lastMs);
    lastMs = pendingMs;
    return true;
  }

  // Converts the waiting frame into the back buffer, scaled to the shown
  // size, and makes it the front; false when it cannot be converted.
  bool show() {
    pending = false;
    scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format), hold.shownWidth,
                                  hold.shownHeight, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!scaler) return false;
    uint8_t* planes[4] = {back.get(), nullptr, nullptr, nullptr};
    const int strides[4] = {hold.shownWidth * 4, 0, 0, 0};
    if (sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides) <= 0) return false;
    std::lock_guard<std::mutex> lock(frameLock);
    front.swap(back);
    return true;
  }

  // Shows every frame due at `targetMs`, the last of them staying in front.
  void serve(int64_t targetMs) {
    while (fetch() && pendingMs <= targetMs) show();
  }

  // Back to the first frame, shown at once.
  bool rewind() {
    if (av_seek_frame(format, streamIndex, startTs, AVSEEK_FLAG_BACKWARD) < 0) return false;
    avcodec_flush_buffers(codec);
    pending = false;
    draining = false;
    ended = false;
    lastMs = 0;
    if (!fetch()) return false;
    show();
    return true;
  }
};

namespace {

// The movie task's record, one per process: the open movies and the thread
// that serves them.
struct tMovieTask {
  std::mutex moviesLock;
  std::vector<cMoviePlayer*> movies;

  std::mutex threadLock;
  std::condition_variable wake;
  std::thread thread;
  bool running = false;
  bool stopped = false;  // at process exit: no thread starts again

  void threadStart();
  // Stops the thread and waits for it, which notices within one tick.
  void threadStop() {
    {
      std::lock_guard<std::mutex> lock(threadLock);
      running = false;
      stopped = true;
    }
    wake.notify_all();
    if (thread.joinable()) thread.join();
  }

  void loop() {
    // Movies play smoothly when frames arrive on time: run above the normal
    // priority where the system allows it, at normal priority elsewhere.
    const int tid = int(::gettid());
    if (::setpriority(PRIO_PROCESS, id_t(tid), -2) != 0) errno = 0;
    std::unique_lock<std::mutex> lock(threadLock);
    while (running) {
      if (wake.wait_for(lock, kTaskInterval, [this] { return !running; })) break;
      lock.unlock();
      cMoviePlayer::task();
      lock.lock();
    }
  }
};

// Never destroyed: movies held by objects that outlive the static teardown
// still close through it after the thread has stopped.
tMovieTask& movieTask() {
  static tMovieTask* task = new tMovieTask;
  return *task;
}

// Made with the thread, so destroyed at process exit before whatever
// opened the first movie: the thread is stopped and joined.
struct tMovieTaskTeardown {
  ~tMovieTaskTeardown() { movieTask().threadStop(); }
};

void tMovieTask::threadStart() {
  static tMovieTaskTeardown teardown;
  std::lock_guard<std::mutex> lock(threadLock);
  if (stopped || thread.joinable()) return;
  running = true;
  thread = std::thread([this] { loop(); });
}

}  // namespace

cMoviePlayer::cMoviePlayer(std::unique_ptr<cState> state) : state_(std::move(state)) {}

uint64_t cMoviePlayer::tHold::bytes() const { return decodedBytes + 2 * shownFrameBytes(shownWidth, shownHeight); }

namespace {

// What the decoder of a stream of width x height may hold: the pictures it
// keeps, each as its buffer pool makes them (padded to whole blocks and
// aligned rows, at the stream's pixel format: its chroma planes and bit
// depth) with what an inter decoder keeps beside each (motion vectors and
// block types, half a byte a pixel), one picture's worth of its working
// tables, and the sides no picture of the stream passes.
void decodedHold(AVCodecContext* codec, const AVCodecParameters* stream, cMoviePlayer::tHold& hold, int& widthMax,
                 int& heightMax) {
  // A format the stream does not name is taken as the largest a decoder
  // gives: four 16-bit planes.
  const AVPixelFormat named = codec->pix_fmt;
  if (named == AV_PIX_FMT_NONE) codec->pix_fmt = AV_PIX_FMT_YUVA444P16;
  int w = hold.width, h = hold.height;
  int align[AV_NUM_DATA_POINTERS] = {};
  avcodec_align_dimensions2(codec, &w, &h, align);
  w = std::max(w, FFALIGN(hold.width, 64));
  widthMax = w + 64;
  heightMax = h + 64;
  const int image = av_image_get_buffer_size(codec->pix_fmt, w, h, 64);
  codec->pix_fmt = named;
  const uint64_t picture = uint64_t(std::max(image, 0)) + 4 * (16 + 64);

  const int referenced = picturesReferenced(stream);
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(stream->codec_id);
  const bool alone = descriptor && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY);
  // Beside those it refers to: the pictures waiting to be shown in order,
  // the one it decodes, and the one waiting here to be shown; an inter
  // decoder may find it must wait for one more than the stream said.
  const int reordered = std::clamp(stream->video_delay, 0, 16);
  hold.decodedFrames = referenced + reordered + 2 + (alone ? 0 : 1);
  const uint64_t beside = alone ? 0 : uint64_t(w) * uint64_t(h) / 2;
  hold.decodedBytes = uint64_t(hold.decodedFrames) * (picture + beside) + picture;
}

}  // namespace

uint64_t cMoviePlayer::heldBytes() const { return state_->hold.bytes(); }

std::unique_ptr<cMoviePlayer> cMoviePlayer::open(std::vector<uint8_t> bytes, std::string* error,
                                                 const tCharge& charge) {
  try {
    return openHeld(std::move(bytes), error, charge);
  } catch (const std::bad_alloc&) {
    if (error) *error = "out of memory";
    return nullptr;
  }
}

std::unique_ptr<cMoviePlayer> cMoviePlayer::openHeld(std::vector<uint8_t> bytes, std::string* error,
                                                     const tCharge& charge) {
  std::string ignored;
  std::string& why = error ? *error : ignored;
  why.clear();
  if (bytes.empty()) return why = "empty file", nullptr;
  if (bytes.size() > kFileMax) return why = "file too large", nullptr;
  if (std::string refused = movieTablesCheck(bytes.data(), bytes.size()); !refused.empty())
    return why = "not a movie that can be read: " + refused, nullptr;

  auto state = std::make_unique<cState>();
  cState& s = *state;
  s.bytes = std::move(bytes);
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
  if (buffer) s.io = avio_alloc_context(buffer, kIoBufferSize, 0, &s, &cState::read, nullptr, &cState::seek);
  if (!s.io) {
    av_free(buffer);
    return why = "out of memory", nullptr;
  }
  s.format = avformat_alloc_context();
  if (!s.format) return why = "out of memory", nullptr;
  s.format->pb = s.io;
  s.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  s.format->io_open = refuseOpen;
  s.format->format_whitelist = av_strdup("mov,mp4");
  s.format->protocol_whitelist = av_strdup("file");
  if (!s.format->format_whitelist || !s.format->protocol_whitelist) return why = "out of memory", nullptr;
  s.format->probesize = std::min<int64_t>(kProbeBytes, std::max<int64_t>(int64_t(s.bytes.size()), 32));
  s.format->max_analyze_duration = kAnalyseMicroseconds;
  // Only the QuickTime/MPEG-4 demuxer is tried, whatever the bytes look like.
  int rc = avformat_open_input(&s.format, nullptr, av_find_input_format("mov"), nullptr);
  if (rc < 0) return why = avError("not a movie", rc), nullptr;
  rc = avformat_find_stream_info(s.format, nullptr);
  if (rc < 0) return why = avError("stream info", rc), nullptr;

  const AVCodec* decoder = nullptr;
  s.streamIndex = av_find_best_stream(s.format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (s.streamIndex < 0 || !decoder) return why = "no video stream that can be decoded", nullptr;
  for (unsigned i = 0; i < s.format->nb_streams; ++i)
    if (int(i) != s.streamIndex) s.format->streams[i]->discard = AVDISCARD_ALL;
  const AVStream* stream = s.format->streams[s.streamIndex];
  const AVCodecParameters* parameters = stream->codecpar;
  if (!frameSizeAcceptable(parameters->width, parameters->height)) return why = "frame size out of range", nullptr;
  s.width = parameters->width;
  s.height = parameters->height;
  s.timeBase = stream->time_base;
  if (s.timeBase.num <= 0 || s.timeBase.den <= 0) return why = "bad time base", nullptr;
  if (stream->start_time != AV_NOPTS_VALUE) s.startTs = stream->start_time;
  if (s.format->duration != AV_NOPTS_VALUE && s.format->duration > 0) s.durationMs = s.format->duration / 1000;

  s.codec = avcodec_alloc_context3(decoder);
  if (!s.codec) return why = "out of memory", nullptr;
  rc = avcodec_parameters_to_context(s.codec, parameters);
  if (rc < 0) return why = avError("codec parameters", rc), nullptr;
  s.hold.width = s.hold.shownWidth = s.width;
  s.hold.height = s.hold.shownHeight = s.height;
  decodedHold(s.codec, parameters, s.hold, s.pictureWidthMax, s.pictureHeightMax);
  if (charge && !charge(s.hold)) return why = "refused the memory it would hold", nullptr;
  if (s.hold.shownWidth <= 0 || s.hold.shownHeight <= 0 || s.hold.shownWidth > kSideMax ||
      s.hold.shownHeight > kSideMax)
    return why = "shown size out of range", nullptr;
  // One thread: no frames are decoded ahead of the one asked for. The
  // decoder takes no picture of many more pixels than the declared size
  // (its working tables are sized before a picture is asked for), and each
  // picture it makes is counted against what was charged.
  s.codec->thread_count = 1;
  s.codec->thread_type = 0;
  s.codec->max_pixels = int64_t(s.pictureWidthMax + 256) * (s.pictureHeightMax + 256);
  s.codec->opaque = &s;
  s.codec->get_buffer2 = &cState::countedBuffer;
  rc = avcodec_open2(s.codec, decoder, nullptr);
  if (rc < 0) return why = avError("codec", rc), nullptr;
  s.frame = av_frame_alloc();
  s.packet = av_packet_alloc();
  if (!s.frame || !s.packet) return why = "out of memory", nullptr;
  // The first frame is shown from the start, as a movie opens on its poster;
  // a file that decodes none buys no frame buffers.
  if (!s.fetch()) return why = s.failed ? s.failureText : "no frame can be decoded", nullptr;
  const size_t frameBytes = shownFrameBytes(s.hold.shownWidth, s.hold.shownHeight);
  s.front.reset(new uint8_t[frameBytes]);
  s.back.reset(new uint8_t[frameBytes]);
  // A first frame the scaler cannot convert shows black.
  if (!s.show()) std::memset(s.front.get(), 0, frameBytes);

  std::unique_ptr<cMoviePlayer> movie(new cMoviePlayer(std::move(state)));
  tMovieTask& task = movieTask();
  {
    std::lock_guard<std::mutex> lock(task.moviesLock);
    task.movies.push_back(movie.get());
  }
  task.threadStart();
  return movie;
}

cMoviePlayer::~cMoviePlayer() {
  tMovieTask& task = movieTask();
  std::lock_guard<std::mutex> lock(task.moviesLock);
  std::erase(task.movies, this);
}

int cMoviePlayer::width() const { return state_->width; }
int cMoviePlayer::height() const { return state_->height; }
int cMoviePlayer::shownWidth() const { return state_->hold.shownWidth; }
int cMoviePlayer::shownHeight() const { return state_->hold.shownHeight; }

std::string cMoviePlayer::failure() const { return state_->failed ? state_->failureText : std::string(); }
int64_t cMoviePlayer::durationMs() const { return state_->durationMs; }

void cMoviePlayer::start() {
  cState& s = *state_;
  std::lock_guard<std::mutex> lock(s.clockLock);
  if (s.playing) return;
  s.playing = true;
  s.startNs = nowNs() - s.heldMs * 1000000;
}

void cMoviePlayer::stop() {
  cState& s = *state_;
  std::lock_guard<std::mutex> lock(s.clockLock);
  if (!s.playing) return;
  s.heldMs = s.positionMsLocked(nowNs());
  s.playing = false;
}

void cMoviePlayer::goToBeginning() {
  cState& s = *state_;
  {
    std::lock_guard<std::mutex> lock(s.clockLock);
    s.heldMs = 0;
    s.startNs = nowNs();
  }
  std::lock_guard<std::mutex> lock(s.decodeLock);
  s.rewind();
}

bool cMoviePlayer::isDone() const {
  const cState& s = *state_;
  if (s.durationMs <= 0) return s.ended;
  return positionMs() >= s.durationMs;
}

void cMoviePlayer::activeSet(bool active) {
  std::lock_guard<std::mutex> lock(state_->clockLock);
  state_->active = active;
}

int64_t cMoviePlayer::positionMs() const {
  std::lock_guard<std::mutex> lock(state_->clockLock);
  return state_->positionMsLocked(nowNs());
}

void cMoviePlayer::frameCopy(uint8_t* pixels, size_t stride) const {
  const cState& s = *state_;
  const size_t row = size_t(s.hold.shownWidth) * 4;
  if (!pixels || stride < row) return;
  std::lock_guard<std::mutex> lock(s.frameLock);
  for (int y = 0; y < s.hold.shownHeight; ++y)
    std::memcpy(pixels + size_t(y) * stride, s.front.get() + size_t(y) * row, row);
}

void cMoviePlayer::task() {
  tMovieTask& task = movieTask();
  std::lock_guard<std::mutex> lock(task.moviesLock);
  const int64_t now = nowNs();
  for (cMoviePlayer* movie : task.movies) {
    cState* s = movie->state_.get();
    int64_t target;
    {
      std::lock_guard<std::mutex> clock(s->clockLock);
      if (!s->active || !s->playing || s->failed) continue;
      target = s->positionMsLocked(now);
    }
    std::lock_guard<std::mutex> decode(s->decodeLock);
    s->serve(target);
  }
}

}  // namespace Tarnwick::Platform
