// The movie player, against movies made by the ffmpeg program and the frames
// that ffmpeg itself extracts from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/mem.h>
}

#include "platform/media/movie_player.h"
#include "tests/movie/movie_fixtures.h"

#include "tests/support/sanitizer.h"

using namespace Tarnwick::Platform;

namespace {

using tBytes = std::vector<uint8_t>;

using cTestClock = Tarnwick::Test::cMovieTestClock;

// What the process holds in memory now.
uint64_t residentBytes() {
  long long size = 0, pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%lld %lld", &size, &pages) != 2) pages = 0;
    std::fclose(statm);
  }
  return uint64_t(pages) * uint64_t(::sysconf(_SC_PAGESIZE));
}

class MoviePlayer : public testing::Test {
 protected:
  void SetUp() override {
    if (Tarnwick::Test::movieFixtures().empty()) GTEST_SKIP() << "ffmpeg could not make the test movies";
  }

  static std::string path(const char* name) { return Tarnwick::Test::movieFixture(name); }

  static std::unique_ptr<cMoviePlayer> open(const char* name, std::string* error = nullptr) {
    return cMoviePlayer::open(Tarnwick::Test::movieFixtureBytes(name), error);
  }

  // Frame n of src.mov as ffmpeg decodes it, in B8G8R8A8, rows from the top.
  static tBytes ffmpegFrame(int n) {
    static const tBytes frames = Tarnwick::Test::movieFixtureBytes("src.bgra");
    const size_t size = 64 * 48 * 4;
    if (frames.size() < size * size_t(n + 1)) return {};
    return tBytes(frames.begin() + ptrdiff_t(size * size_t(n)), frames.begin() + ptrdiff_t(size * size_t(n + 1)));
  }

  static tBytes frame(const cMoviePlayer& movie) {
    tBytes out(size_t(movie.width()) * size_t(movie.height()) * 4);
    movie.frameCopy(out.data(), size_t(movie.width()) * 4);
    return out;
  }

};

TEST_F(MoviePlayer, RedMovieFillsTheCallersRowsAtAnyStride) {
  auto movie = open("red.mov");
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->width(), 320);
  EXPECT_EQ(movie->height(), 240);
  EXPECT_EQ(movie->durationMs(), Tarnwick::Test::movieFixtureDurationMs("red"));

  const size_t stride = 320 * 4 + 20;
  tBytes pixels(stride * 240, 0x77);
  movie->frameCopy(pixels.data(), stride);
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      const uint8_t* p = &pixels[size_t(y) * stride + size_t(x) * 4];
      ASSERT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{0, 0, 255, 255})) << x << "," << y;
    }
    for (size_t k = 320 * 4; k < stride; ++k) ASSERT_EQ(pixels[size_t(y) * stride + k], 0x77);
  }
}

TEST_F(MoviePlayer, FramesFollowTheClockPixelForPixel) {
  cTestClock clock;
  auto movie = open("src.mov");
  ASSERT_NE(movie, nullptr);
  ASSERT_EQ(movie->width(), 64);
  // The first frame shows from the moment the movie opens.
  EXPECT_EQ(frame(*movie), ffmpegFrame(0));

  movie->start();
  struct tStep {
    uint64_t clockMs;
    int frame;
  } steps[] = {{50, 0}, {450, 4}, {400, 4}, {700, 7}, {999, 9}};
  for (const tStep& step : steps) {
    clock.setMs(step.clockMs);
    cMoviePlayer::task();
    const tBytes expected = ffmpegFrame(step.frame);
    EXPECT_TRUE(frame(*movie) == expected) << "at " << step.clockMs << " ms, frame " << step.frame;
  }
}

TEST_F(MoviePlayer, StopHoldsAndTheEndIsDone) {
  cTestClock clock;
  auto movie = open("src.mov");
  ASSERT_NE(movie, nullptr);
  const int64_t duration = Tarnwick::Test::movieFixtureDurationMs("src");
  EXPECT_EQ(movie->durationMs(), duration);

  // Not started: the clock moves, the movie does not.
  clock.setMs(300);
  cMoviePlayer::task();
  EXPECT_EQ(movie->positionMs(), 0);
  movie->start();
  clock.setMs(500);
  EXPECT_EQ(movie->positionMs(), 200);
  cMoviePlayer::task();
  movie->stop();
  clock.setMs(900);
  cMoviePlayer::task();
  EXPECT_EQ(movie->positionMs(), 200);
  EXPECT_EQ(frame(*movie), ffmpegFrame(2));
  EXPECT_FALSE(movie->isDone());

  movie->start();
  clock.setMs(900 + uint64_t(duration));
  EXPECT_TRUE(movie->isDone());
  EXPECT_EQ(movie->positionMs(), duration);
  cMoviePlayer::task();
  EXPECT_EQ(frame(*movie), ffmpegFrame(9));

  // Back to the start: the first frame at once, playing on from there.
  movie->goToBeginning();
  EXPECT_FALSE(movie->isDone());
  EXPECT_EQ(movie->positionMs(), 0);
  EXPECT_EQ(frame(*movie), ffmpegFrame(0));
  clock.setMs(900 + uint64_t(duration) + 300);
  cMoviePlayer::task();
  EXPECT_EQ(frame(*movie), ffmpegFrame(3));
}

TEST_F(MoviePlayer, InactiveMoviesAreNotServed) {
  cTestClock clock;
  auto movie = open("src.mov");
  ASSERT_NE(movie, nullptr);
  movie->start();
  movie->activeSet(false);
  clock.setMs(500);
  cMoviePlayer::task();
  EXPECT_EQ(frame(*movie), ffmpegFrame(0));
  movie->activeSet(true);
  cMoviePlayer::task();
  EXPECT_EQ(frame(*movie), ffmpegFrame(5));
}

// The movie-task thread serves playing movies without being asked.
TEST_F(MoviePlayer, TheTaskThreadServesPlayingMovies) {
  cTestClock clock;
  auto movie = open("src.mov");
  ASSERT_NE(movie, nullptr);
  movie->start();
  clock.setMs(600);
  const tBytes expected = ffmpegFrame(6);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (frame(*movie) != expected && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_EQ(frame(*movie), expected);
}

TEST_F(MoviePlayer, OnlyQuickTimeAndMpeg4ContainersOpen) {
  std::string error;
  auto mp4 = open("src.mp4", &error);
  ASSERT_NE(mp4, nullptr) << error;
  EXPECT_EQ(mp4->width(), 64);
  EXPECT_EQ(open("src.mkv", &error), nullptr) << "Matroska is not a QuickTime movie";
  EXPECT_FALSE(error.empty());
}

// Texts that make FFmpeg open other inputs when it is allowed to pick its
// own demuxer or protocol. Each names a movie that exists, so opening
// anything it names would succeed: failing shows nothing else was read.
TEST_F(MoviePlayer, FilesNamingOtherInputsOpenNothing) {
  const std::string red = path("red.mov");
  const std::string texts[] = {
      "http://127.0.0.1:9/red.mov\n",
      "file:" + red + "\n",
      "ffconcat version 1.0\nfile '" + red + "'\n",
      "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" + red + "\n#EXT-X-ENDLIST\n",
      "#EXTM3U\n#EXTINF:1.0,\nhttp://127.0.0.1:9/red.mov\n",
  };
  for (const std::string& text : texts) {
    std::string error;
    EXPECT_EQ(cMoviePlayer::open(tBytes(text.begin(), text.end()), &error), nullptr) << text;
    EXPECT_FALSE(error.empty());
  }
  std::string error;
  EXPECT_EQ(cMoviePlayer::open({}, &error), nullptr);
  EXPECT_EQ(error, "empty file");
  EXPECT_EQ(cMoviePlayer::open(tBytes(1000, 0xFF), &error), nullptr);

  // A movie cut short still opens as far as it decodes, or is refused.
  tBytes cut = Tarnwick::Test::movieFixtureBytes("src.mov");
  cut.resize(cut.size() / 2);
  auto half = cMoviePlayer::open(cut, &error);
  if (half) {
    EXPECT_EQ(half->width(), 64);
  }
}

// Movies whose tables claim more than the file holds (the seeds that
// fuzz/movie/make_claims.py and make_stz2.py wrote): each would have FFmpeg
// ask for hundreds of megabytes or more for a file of about a kilobyte.
// Each is refused before FFmpeg reads it, and says why; the movies beside
// them laid out the same ways, whole, play. Nothing is set for the process:
// FFmpeg still hands out what the movie writer may need.
TEST_F(MoviePlayer, TablesClaimingMoreThanTheFileHoldsAreRefusedBeforeFFmpegReadsThem) {
  const char* source = std::getenv("TW_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const auto seed = [&](const char* name) {
    std::ifstream in(std::string(source) + "/fuzz/movie/corpus/" + name, std::ios::binary);
    return tBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const struct {
    const char* name;
    const char* why;  // empty: the movie plays
  } cases[] = {
      {"stz2_256mib.mp4", "table 'stz2' declares 67108864 entries its box does not hold"},
      {"stco_1gib.mp4", "table 'stco' declares 134217728 entries its box does not hold"},
      {"stco_in_user_data.mp4", "table 'stco' declares 134217728 entries its box does not hold"},
      {"stco_in_description.mp4", "table 'stco' declares 134217728 entries its box does not hold"},
      {"stss_1gib.mp4", "table 'stss' declares 268435456 entries its box does not hold"},
      {"keys_1gib.mp4", "table 'keys' declares 134217728 entries its box does not hold"},
      {"trun_768mib.mp4", "table 'trun' declares 33554432 entries its box does not hold"},
      {"stsz_one_size_768mib.mp4", "the tracks claim more samples than the file holds"},
      {"stsc_sound_384mib.mov", "the tracks claim more samples than the file holds"},
      {"stsc_past_the_chunks.mp4", "sample-to-chunk table names chunks out of order or past the chunk table"},
      {"cmov_1gib.mov", "compressed movie header claims more than it can hold"},
      {"cmov_stz2_256mib.mov", "table 'stz2' declares 67108864 entries its box does not hold"},
      {"esds_256mib.mp4", "decoder configuration claims more than the file holds"},
      {"esds_in_track_past_the_end.mp4", "box 'moov' runs past the end of the file"},
      {"description_past_its_box.mp4", "sample description runs past its box"},
      {"stco_short_past_its_description.mp4", "table 'stco' declares 134217728 entries its box does not hold"},
      {"mpeg4.mp4", ""},
      {"fragmented.mp4", ""},
      {"cmov.mov", ""},
      // Early QuickTime sound: more samples than bytes, read chunk by chunk.
      {"ima4_chunks.mov", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const tBytes bytes = seed(c.name);
    ASSERT_FALSE(bytes.empty());
    ASSERT_LT(bytes.size(), 5000u);
    std::string error;
    auto movie = cMoviePlayer::open(bytes, &error);
    if (!*c.why) {
      ASSERT_NE(movie, nullptr) << error;
      EXPECT_EQ(movie->width(), 16);
      continue;
    }
    EXPECT_EQ(movie, nullptr);
    EXPECT_EQ(error, std::string("not a movie that can be read: ") + c.why);
  }
  void* large = av_malloc((size_t(256) << 20) + 1);
  EXPECT_NE(large, nullptr) << "FFmpeg's allocation limit was set for the whole process";
  av_free(large);
}

// 8K movies play: 7680 x 4320, a red frame and then a blue one, made by
// ffmpeg (as JPEG pictures, so the colours come back close, not exact).
// A frame of more pixels than any 8K picture, or a side past 8192, is
// refused.
TEST_F(MoviePlayer, EightKMoviesPlayAndLargerFramesAreRefused) {
  cTestClock clock;
  std::string error;
  auto movie = open("8k.mov", &error);
  ASSERT_NE(movie, nullptr) << error;
  EXPECT_EQ(movie->width(), 7680);
  EXPECT_EQ(movie->height(), 4320);
  // Three pixels of the frame shown: the first, the middle and the last.
  const auto colours = [&] {
    const tBytes pixels = frame(*movie);
    std::vector<std::vector<int>> out;
    for (const size_t at : {size_t(0), size_t(2160) * 7680 + 3840, size_t(7680) * 4320 - 1})
      out.push_back({pixels[at * 4], pixels[at * 4 + 1], pixels[at * 4 + 2]});
    return out;
  };
  for (const std::vector<int>& red : colours()) EXPECT_TRUE(red[2] > 200 && red[0] < 60 && red[1] < 60);
  movie->start();
  clock.setMs(250);
  cMoviePlayer::task();
  for (const std::vector<int>& blue : colours()) EXPECT_TRUE(blue[0] > 200 && blue[1] < 60 && blue[2] < 60);
  movie.reset();

  for (const char* name : {"over.mov", "wide.mov"}) {
    EXPECT_EQ(open(name, &error), nullptr) << name;
    EXPECT_EQ(error, "frame size out of range");
  }
}

// A movie is charged for what its decoder keeps: an H.264 movie of three
// 10-bit planes at full resolution (6 bytes a pixel) whose decoder keeps
// 16 reference frames, played to its end. The charge counts every one of
// them, and what the process comes to hold while it plays stays within it
// (with a quarter for the allocator's own ways). Frames are asked for at
// another size: they come at it.
TEST_F(MoviePlayer, TheChargeCoversWhatTheDecoderKeeps) {
  cTestClock clock;
  tBytes bytes = Tarnwick::Test::movieFixtureBytes("refs16.mov");
  ASSERT_FALSE(bytes.empty());
  cMoviePlayer::tHold held;
  std::string error;
  const uint64_t before = residentBytes();
  auto movie = cMoviePlayer::open(std::move(bytes), &error, [&](cMoviePlayer::tHold& hold) {
    hold.shownWidth = 1024;
    hold.shownHeight = 512;
    held = hold;
    return true;
  });
  ASSERT_NE(movie, nullptr) << error;
  EXPECT_EQ(held.width, 640);
  EXPECT_EQ(held.height, 360);
  EXPECT_GE(held.decodedFrames, 17) << "16 references and the picture decoded";
  EXPECT_GE(held.decodedBytes, uint64_t(17) * 640 * 360 * 6);
  EXPECT_EQ(movie->heldBytes(), held.bytes());
  EXPECT_EQ(movie->shownWidth(), 1024);
  EXPECT_EQ(movie->shownHeight(), 512);

  movie->start();
  for (uint64_t ms = 40; ms <= 1000; ms += 40) {
    clock.setMs(ms);
    cMoviePlayer::task();
  }
  EXPECT_EQ(movie->failure(), "");
  // The sanitizer's allocator keeps what is freed, and pads what it hands
  // out: resident memory says nothing of the decoder there.
#if !TW_ASAN
  EXPECT_LE(residentBytes() - before, held.bytes() + held.bytes() / 4) << "charged " << held.bytes();
#else
  (void)before;
#endif
}

// A movie whose stream declares 16 x 16 and whose later frames are
// 7680 x 4320 JPEG pictures is charged for 16 x 16 and decodes none of the
// larger: it stops at its first frame, and says why.
TEST_F(MoviePlayer, FramesLargerThanTheMovieDeclaresAreNotDecoded) {
  cTestClock clock;
  cMoviePlayer::tHold held;
  std::string error;
  const uint64_t before = residentBytes();
  auto movie = cMoviePlayer::open(Tarnwick::Test::movieFixtureBytes("grows.mov"), &error,
                                  [&](cMoviePlayer::tHold& hold) {
                                    held = hold;
                                    return true;
                                  });
  ASSERT_NE(movie, nullptr) << error;
  EXPECT_EQ(held.width, 16);
  EXPECT_LT(held.bytes(), uint64_t(1) << 20);
  const auto red = [&] {
    const tBytes pixels = frame(*movie);
    for (size_t i = 0; i < pixels.size(); i += 4)
      if (pixels[i + 2] < 200 || pixels[i] > 60) return false;
    return !pixels.empty();
  };
  EXPECT_TRUE(red());
  EXPECT_EQ(movie->failure(), "");
  movie->start();
  for (const uint64_t ms : {250u, 450u, 700u}) {
    clock.setMs(ms);
    cMoviePlayer::task();
    EXPECT_TRUE(red()) << ms << " ms";
  }
  EXPECT_NE(movie->failure(), "");
  EXPECT_NE(movie->failure().find("16 x 16"), std::string::npos) << movie->failure();
#if !TW_ASAN
  EXPECT_LT(residentBytes() - before, uint64_t(7680) * 4320) << "not one 8K picture";
#else
  (void)before;
#endif
}

}  // namespace
