// Opens a movie from arbitrary bytes and plays its first frames, shown at
// the power-of-two size a movie texture asks for: any input must either be
// refused or give a frame size within the limits, and every frame must
// copy into a buffer of exactly the shown size. The charge is refused past
// 128 MiB, as a scene's allowance refuses it; run with a malloc limit, a
// file that makes FFmpeg ask for more than the file and its charge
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

  const auto ceiling = [](int side) {
    int to = 1;
    while (to < side) to *= 2;
    return to;
  };
  auto movie = cMoviePlayer::open(std::vector<uint8_t>(data, data + size), nullptr, [&](cMoviePlayer::tHold& hold) {
    hold.shownWidth = ceiling(hold.width);
    hold.shownHeight = ceiling(hold.height);
    return hold.bytes() <= (uint64_t(128) << 20);
  });
  if (!movie) return 0;
  const int w = movie->width(), h = movie->height();
  if (w <= 0 || h <= 0 || w > cMoviePlayer::kSideMax || h > cMoviePlayer::kSideMax ||
      int64_t(w) * h > cMoviePlayer::kPixelsMax || movie->shownWidth() != ceiling(w) ||
      movie->shownHeight() != ceiling(h))
    std::abort();
  const int shownW = movie->shownWidth(), shownH = movie->shownHeight();
  std::vector<uint8_t> pixels(size_t(shownW) * size_t(shownH) * 4);
  movie->start();
  for (int i = 0; i < 8 && !movie->isDone(); ++i) {
    cMoviePlayer::task();
    movie->frameCopy(pixels.data(), size_t(shownW) * 4);
  }
  movie->goToBeginning();
  movie->frameCopy(pixels.data(), size_t(shownW) * 4);
  return 0;
}
