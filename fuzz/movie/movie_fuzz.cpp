// Opens a movie from arbitrary bytes and plays its first frames: any input
// must either be refused or give a frame size within the limits, and every
// frame must copy into a buffer of exactly that size. Run with a malloc
// limit, a file that makes FFmpeg ask for more than the file and a frame
// justify is a finding.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/media/movie_player.h"
#include "platform/system/clock.h"

using namespace Tarnwick::Platform;

namespace {

// Every reading of the clock is 40 ms after the one before (whichever thread
// reads it), so each call of the task finds a frame or two due.
std::atomic<uint64_t> now{0};
uint64_t stepClock(void*) { return now += 40000000ull; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool once = [] {
    av_log_set_level(AV_LOG_QUIET);
    const tClockSource source{stepClock, nullptr, nullptr};
    clockSourceSet(&source);
    return true;
  }();
  (void)once;

  auto movie = cMoviePlayer::open(std::vector<uint8_t>(data, data + size));
  if (!movie) return 0;
  const int w = movie->width(), h = movie->height();
  if (w <= 0 || h <= 0 || w > cMoviePlayer::kSideMax || h > cMoviePlayer::kSideMax ||
      int64_t(w) * h > cMoviePlayer::kPixelsMax)
    std::abort();
  std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
  movie->start();
  for (int i = 0; i < 8 && !movie->isDone(); ++i) {
    cMoviePlayer::task();
    movie->frameCopy(pixels.data(), size_t(w) * 4);
  }
  movie->goToBeginning();
  movie->frameCopy(pixels.data(), size_t(w) * 4);
  return 0;
}
