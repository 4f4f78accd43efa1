// Test movies made by the ffmpeg program, once per build tree: the first
// test process that needs them makes them under a file lock, in a folder of
// its own that it then moves into place, so parallel test processes share
// one complete set.
//
//   red.mov       320 x 240, 1 s, every pixel pure red, PNG frames
//   src.mov       ffmpeg's testsrc2 pattern, 64 x 48, 10 frames a second,
//                 1 s, coded losslessly with qtrle
//   src.mp4       the same pattern in an MPEG-4 file (mpeg4 codec)
//   src.mkv       the same pattern in a Matroska file
//   src.bgra      the ten frames of src.mov as ffmpeg decodes them, B8G8R8A8
//   src64.bgra    the same, scaled by ffmpeg to 64 x 64 (bicubic)
//   red720.mov    1280 x 720, 0.4 s at 5 frames a second, every pixel red,
//                 H.264 4:2:0 (so red comes back close)
//   halves.mov    320 x 240, 0.4 s, its left half blue and its right half
//                 yellow, PNG frames
//   refs16.mov    ffmpeg's testsrc2 pattern, 640 x 360, 24 frames at 25 a
//                 second, H.264 High 4:4:4 of 10 bits keeping 16 reference
//                 frames
//   grows.mov     declares 16 x 16: a red JPEG of that size, then two blue
//                 ones of 7680 x 4320, at 5 frames a second
//   8k.mov        7680 x 4320, 5 frames a second: a red frame, then a blue
//                 one, as JPEG pictures (the colours come back close)
//   over.mov      one red frame of 8192 x 4322, more pixels than an 8K frame
//   wide.mov      one red frame of 8208 x 16, a side past 8192
//   *.duration    what ffprobe reports as the file's duration, in seconds
//
// The folder's name changes with the set, so that a build tree holding an
// older set makes the new one.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/system/clock.h"
#include "tests/support/shell.h"

namespace Tarnwick::Test {

inline bool movieFixtureRun(const std::string& command) { return shellRun(command) == 0; }

// The input arguments of ffmpeg for a movie of the given size at 5 frames a
// second: one red frame, then one blue.
inline std::string movieRedThenBlue(int width, int height) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  return "-f lavfi -i color=red:s=" + size + ":r=5:d=0.2 -f lavfi -i color=blue:s=" + size +
         ":r=5:d=0.2 -filter_complex [0][1]concat=n=2:v=1";
}

// The folder that holds the movies; empty when ffmpeg could not make them.
inline const std::string& movieFixtures() {
  static const std::string folder = [] {
    namespace fs = std::filesystem;
    const char* binary = std::getenv("TW_BINARY_DIR");
    const fs::path base = binary && *binary ? fs::path(binary) : fs::temp_directory_path();
    const fs::path target = base / "test_movies_shown";
    std::error_code ignored;
    if (fs::exists(target / "ready", ignored)) return target.string();
    if (!movieFixtureRun("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1"))
      return std::string();
    // Other processes wait here while one makes the movies.
    const int lock = ::open((base / "test_movies_shown.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock >= 0) ::flock(lock, LOCK_EX);
    if (fs::exists(target / "ready", ignored)) {
      if (lock >= 0) ::close(lock);
      return target.string();
    }

    std::string made = (base / "test_movies_shown.XXXXXX").string();
    if (!::mkdtemp(made.data())) {
      if (lock >= 0) ::close(lock);
      return std::string();
    }
    const std::string ffmpeg = "cd '" + made + "' && ffmpeg -nostdin -v error -y ";
    const std::string probe = "cd '" + made + "' && ffprobe -v error -show_entries format=duration -of csv=p=0 ";
    const std::string pattern = "-f lavfi -i testsrc2=s=64x48:r=10:d=1 ";
    // The colour source stays in RGB, so red is exactly 255 (through YUV it
    // comes back as 253).
    const bool ok = movieFixtureRun(ffmpeg + "-f lavfi -i color=red:s=320x240:d=1,format=rgb24 -c:v png red.mov") &&
                    movieFixtureRun(ffmpeg + pattern + "-c:v qtrle src.mov") &&
                    movieFixtureRun(ffmpeg + pattern + "-c:v mpeg4 -f mp4 src.mp4") &&
                    movieFixtureRun(ffmpeg + pattern + "-c:v mpeg4 src.mkv") &&
                    movieFixtureRun(ffmpeg + "-i src.mov -f rawvideo -pix_fmt bgra src.bgra") &&
                    movieFixtureRun(ffmpeg + "-i src.mov -vf scale=64:64:flags=bicubic -f rawvideo -pix_fmt bgra src64.bgra") &&
                    movieFixtureRun(ffmpeg + "-f lavfi -i color=red:s=1280x720:r=5:d=0.4 -c:v libx264 -preset ultrafast -pix_fmt yuv420p red720.mov") &&
                    movieFixtureRun(ffmpeg + "-filter_complex \"color=c=blue:s=160x240:d=0.4,format=rgb24[l];"
                                             "color=c=yellow:s=160x240:d=0.4,format=rgb24[r];[l][r]hstack\" -c:v png halves.mov") &&
                    movieFixtureRun(ffmpeg + "-f lavfi -i testsrc2=s=640x360:r=25:d=0.96 -pix_fmt yuv444p10le -c:v libx264 "
                                             "-preset ultrafast -x264-params ref=16:bframes=0 refs16.mov") &&
                    movieFixtureRun(ffmpeg + "-f lavfi -i color=red:s=16x16 -frames:v 1 grows1.jpg") &&
                    movieFixtureRun(ffmpeg + "-f lavfi -i color=blue:s=7680x4320 -frames:v 1 -q:v 20 grows2.jpg") &&
                    movieFixtureRun("cd '" + made + "' && cp grows2.jpg grows3.jpg") &&
                    movieFixtureRun(ffmpeg + "-framerate 5 -i grows%d.jpg -c:v copy grows.mov") &&
                    movieFixtureRun(ffmpeg + movieRedThenBlue(7680, 4320) + " -c:v mjpeg -q:v 20 8k.mov") &&
                    movieFixtureRun(ffmpeg + "-f lavfi -i color=red:s=8192x4322:d=0.2 -frames:v 1 -c:v qtrle over.mov") &&
                    movieFixtureRun(ffmpeg + "-f lavfi -i color=red:s=8208x16:d=0.2 -frames:v 1 -c:v qtrle wide.mov") &&
                    movieFixtureRun(probe + "red.mov > red.duration") &&
                    movieFixtureRun(probe + "src.mov > src.duration") &&
                    std::ofstream(fs::path(made) / "ready").good();
    if (!ok) {
      fs::remove_all(made, ignored);
      if (lock >= 0) ::close(lock);
      return std::string();
    }
    // Another process may have finished first: then its folder is used.
    if (::rename(made.c_str(), target.c_str()) != 0) fs::remove_all(made, ignored);
    if (lock >= 0) ::close(lock);
    return fs::exists(target / "ready", ignored) ? target.string() : std::string();
  }();
  return folder;
}

inline std::string movieFixture(const char* name) {
  return (std::filesystem::path(movieFixtures()) / name).string();
}

inline std::vector<uint8_t> movieFixtureBytes(const char* name) {
  std::ifstream in(movieFixture(name), std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What ffprobe reported as the movie's duration, in milliseconds.
inline int64_t movieFixtureDurationMs(const char* name) {
  std::ifstream in(movieFixture((std::string(name) + ".duration").c_str()).c_str());
  double seconds = 0;
  in >> seconds;
  return int64_t(seconds * 1000.0 + 1e-6);  // whole milliseconds, as the player counts
}

// A clock the test moves by hand, in place of the platform clock while it
// lives; safe to read from the movie-task thread.
class cMovieTestClock {
 public:
  cMovieTestClock() {
    Platform::tClockSource source{[](void* self) { return static_cast<cMovieTestClock*>(self)->now_.load(); },
                                  nullptr, this};
    previous_ = Platform::clockSourceSet(&source);
  }
  ~cMovieTestClock() { Platform::clockSourceSet(&previous_); }
  cMovieTestClock(const cMovieTestClock&) = delete;
  cMovieTestClock& operator=(const cMovieTestClock&) = delete;
  void setMs(uint64_t ms) { now_ = kStart + ms * 1000000ull; }

 private:
  static constexpr uint64_t kStart = 1000000000000ull;
  std::atomic<uint64_t> now_{kStart};
  Platform::tClockSource previous_{};
};

}  // namespace Tarnwick::Test
