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

  // The decoder and what it has read ahead: the task thread and the
  // caller's seeks take turns.
  std::mutex decodeLock;
  bool pending = false;   // `frame` holds a decoded frame not yet shown
  int64_t pendingMs = 0;  // its time
  int64_t lastMs = 0;     // time of the frame decoded before it
  bool draining = false;  // the demuxer is exhausted; the decoder gives its last frames
  std::atomic<bool> ended{false};  // the last frame was shown: nothing waits

  // The frame shown (front) and the one being drawn (back), packed rows.
  mutable std::mutex frameLock;
  std::vector<uint8_t> front, back;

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

  // Decodes the next frame of the stream into `frame`; false at the end of
  // the stream or on an error the decoder cannot step over.
  bool decodeNext() {
    for (;;) {
      int rc = avcodec_receive_frame(codec, frame);
      if (rc == 0) return true;
      if (rc != AVERROR(EAGAIN) || draining) return false;
      rc = av_read_frame(format, packet);
      if (rc < 0) {
        draining = true;
        if (avcodec_send_packet(codec, nullptr) < 0) return false;
        continue;
      }
      // A packet the decoder refuses is skipped; the next may decode.
      if (packet->stream_index == streamIndex) avcodec_send_packet(codec, packet);
      av_packet_unref(packet);
    }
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

  // Converts the waiting frame into the back buffer and makes it the front.
  void show() {
    pending = false;
    if (!frameSizeAcceptable(frame->width, frame->height)) return;
    scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format), width,
                                  height, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!scaler) return;
    uint8_t* planes[4] = {back.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {width * 4, 0, 0, 0};
    if (sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides) <= 0) return;
    std::lock_guard<std::mutex> lock(frameLock);
    front.swap(back);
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

uint64_t cMoviePlayer::heldBytes(int width, int height) {
  // Decoded pictures are padded to whole macroblocks and a border; 4:2:0
  // takes a byte and a half a pixel.
  constexpr uint64_t kDecodedFrames = 8;
  const uint64_t pixels = uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0));
  const uint64_t padded = (uint64_t(std::max(width, 0)) + 64) * (uint64_t(std::max(height, 0)) + 64);
  return 2 * (pixels * 4 + kScalerSlack) + kDecodedFrames * padded * 3 / 2;
}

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
  if (charge && !charge(s.width, s.height)) return why = "refused the memory it would hold", nullptr;
  if (stream->start_time != AV_NOPTS_VALUE) s.startTs = stream->start_time;
  if (s.format->duration != AV_NOPTS_VALUE && s.format->duration > 0) s.durationMs = s.format->duration / 1000;

  s.codec = avcodec_alloc_context3(decoder);
  if (!s.codec) return why = "out of memory", nullptr;
  rc = avcodec_parameters_to_context(s.codec, parameters);
  if (rc < 0) return why = avError("codec parameters", rc), nullptr;
  s.codec->thread_count = 1;
  s.codec->max_pixels = kPixelsMax;
  rc = avcodec_open2(s.codec, decoder, nullptr);
  if (rc < 0) return why = avError("codec", rc), nullptr;
  s.frame = av_frame_alloc();
  s.packet = av_packet_alloc();
  if (!s.frame || !s.packet) return why = "out of memory", nullptr;
  // The first frame is shown from the start, as a movie opens on its poster;
  // a file that decodes none buys no frame buffers.
  if (!s.fetch()) return why = "no frame can be decoded", nullptr;
  const size_t frameBytes = size_t(s.width) * size_t(s.height) * 4;
  s.front.assign(frameBytes + kScalerSlack, 0);
  s.back.assign(frameBytes + kScalerSlack, 0);
  s.show();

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
  const size_t row = size_t(s.width) * 4;
  if (!pixels || stride < row) return;
  std::lock_guard<std::mutex> lock(s.frameLock);
  for (int y = 0; y < s.height; ++y) std::memcpy(pixels + size_t(y) * stride, &s.front[size_t(y) * row], row);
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
      if (!s->active || !s->playing) continue;
      target = s->positionMsLocked(now);
    }
    std::lock_guard<std::mutex> decode(s->decodeLock);
    s->serve(target);
  }
}

}  // namespace Tarnwick::Platform
