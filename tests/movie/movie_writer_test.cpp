// The movie writer, checked by reading what it wrote with ffprobe and ffmpeg.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/shell.h"
#include "util/movie/movie_writer.h"

using namespace Tarnwick::Util;
namespace fs = std::filesystem;

namespace {

int run(const std::string& command, std::string* output = nullptr) {
  return Tarnwick::Test::shellRun(command, output);
}

// Empty lines are dropped, so the newline that ends ffprobe's output adds no entry:
// "0.000000\n0.033000\n" gives two strings, which lets the tests compare or count packets
// directly.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

struct tRgb {
  int r, g, b;
};

// A picture whose top quarter is red and the rest blue, top row first, in
// the writer's byte order (blue, green, red[, unused]).
std::vector<uint8_t> redTop(int width, int height, int bits, int stride = 0) {
  const int bytes = bits / 8;
  if (!stride) stride = width * bytes;
  // The 0xEE filling stays in whatever padding a stride wider than the pixels leaves. With 30
  // pixels of 3 bytes and a stride of 92, the last 2 bytes of a row keep it.
  std::vector<uint8_t> pixels(size_t(stride) * height, 0xEE);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &pixels[size_t(y) * stride + size_t(x) * bytes];
      // The division is in whole rows: a height of 48 gives 12 red rows, a height of 30 gives 7. A
      // height below 4 would give no red at all.
      const bool red = y < height / 4;
      if (bits == 16) {
        // Sixteen-bit pixels hold five bits per colour, red in bits 10 to 14 and blue in bits 0 to
        // 4. Red is therefore 0x7C00 and, with the low byte stored first, lies in memory as 00 7C;
        // blue is 1F 00.
        const uint16_t v = red ? 0x1F << 10 : 0x1F;
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
      } else {
        p[0] = red ? 0 : 255;
        p[1] = 0;
        p[2] = red ? 255 : 0;
        if (bytes == 4) p[3] = 0;
      }
    }
  return pixels;
}

class MovieWriter : public testing::Test {
 protected:
  void SetUp() override {
    // Without the tools the test is skipped before the folder is made, so folder_ stays empty and
    // TearDown has nothing to remove.
    if (run("command -v ffprobe >/dev/null && command -v ffmpeg >/dev/null") != 0)
      GTEST_SKIP() << "ffmpeg tools missing";
    // mkdtemp writes the unique name over the six X, so it needs a writable array and not a string
    // literal.
    char name[] = "/tmp/tw_movie_XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    folder_ = name;
  }
  void TearDown() override {
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }
  std::string file(const char* name) const { return (folder_ / name).string(); }

  // `what` goes into the command unquoted because it holds several options, while the path is one
  // quoted argument. The csv=p=0 format leaves out section names, so a stream asked for width and
  // height prints just "80,60" and a newline.
  std::string probe(const std::string& path, const std::string& what) {
    std::string out;
    EXPECT_EQ(run("ffprobe -v error " + what + " -of csv=p=0 '" + path + "'", &out), 0);
    return out;
  }

  // The first frame decoded by ffmpeg: the first and last row's middle pixel.
  std::pair<tRgb, tRgb> firstFrameEnds(const std::string& path, int width, int height) {
    std::string raw = (folder_ / "frame.rgb").string();
    EXPECT_EQ(run("ffmpeg -v error -y -i '" + path + "' -frames:v 1 -f rawvideo -pix_fmt rgb24 '" + raw + "'"), 0);
    FILE* in = std::fopen(raw.c_str(), "rb");
    // The buffer starts as zeros at its full size. If ffmpeg wrote too little, the size check
    // below fails but at() still reads inside the buffer, and the black it finds counts as neither
    // red nor blue.
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    size_t got = in ? std::fread(rgb.data(), 1, rgb.size(), in) : 0;
    if (in) std::fclose(in);
    EXPECT_EQ(got, rgb.size());
    auto at = [&](int y) {
      // Rows of raw rgb24 have no padding, so row y begins at y * width * 3; the bytes are red,
      // green, blue, the reverse of what redTop writes.
      const uint8_t* p = &rgb[(size_t(y) * width + width / 2) * 3];
      return tRgb{p[0], p[1], p[2]};
    };
    return {at(0), at(height - 1)};
  }

  fs::path folder_;
};

// The limits are wide because the codec is lossy and the colours pass through a conversion on the
// way; exact values such as 255,0,0 can't be expected back.
bool isRed(tRgb c) { return c.r > 180 && c.g < 80 && c.b < 80; }
bool isBlue(tRgb c) { return c.b > 180 && c.r < 80 && c.g < 80; }

}  // namespace

TEST_F(MovieWriter, FourFramesAt30FramesASecond) {
  const std::string path = file("four.wmv");
  cMovieWriterWMV writer(path.c_str(), kMovieProfileCapture, 30, 64, 48);
  EXPECT_STREQ(writer.message(), "Method Succeeded");
  EXPECT_EQ(writer.state(), cMovieWriterWMV::stateOpened);
  EXPECT_FALSE(fs::exists(path)) << "the file is made when writing begins";
  const auto pixels = redTop(64, 48, 24);
  // The time after a frame is counted from the start, n * 1000 / 30 in whole milliseconds. Adding
  // a rounded step of 33 would give 99 instead of 100 for the third frame. The packets carry the
  // time before their own frame was added, which is why the list below starts at 0 and ends at
  // 100.
  const uint64_t expectedTimes[] = {33, 66, 100, 133};
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(writer.frameWrite(64, 48, pixels.data(), 24, false), kMovieOk);
    EXPECT_EQ(writer.state(), cMovieWriterWMV::stateWriting);
    EXPECT_EQ(writer.sampleTime(), expectedTimes[i]);
  }
  EXPECT_EQ(writer.framesWritten(), 4);
  writer.close();
  EXPECT_EQ(writer.state(), cMovieWriterWMV::stateIdle);
  EXPECT_EQ(writer.frameWrite(64, 48, pixels.data(), 24, false), kMovieFail) << "no way back after closing";

  EXPECT_EQ(probe(path, "-show_entries format=format_name"), "asf\n");
  EXPECT_EQ(probe(path, "-select_streams v -show_entries stream=codec_name,width,height"), "wmv2,64,48\n");
  EXPECT_EQ(lines(probe(path, "-select_streams v -show_entries packet=pts_time")),
            (std::vector<std::string>{"0.000000", "0.033000", "0.066000", "0.100000"}));

  auto [top, bottom] = firstFrameEnds(path, 64, 48);
  EXPECT_TRUE(isRed(top)) << top.r << "," << top.g << "," << top.b;
  EXPECT_TRUE(isBlue(bottom)) << bottom.r << "," << bottom.g << "," << bottom.b;
}

TEST_F(MovieWriter, RowOrderAndPixelDepths) {
  struct tCase {
    const char* name;
    int bits;
    bool bottomUp;
    bool redOnTop;
  } cases[] = {
      {"24.wmv", 24, false, true},
      {"24up.wmv", 24, true, false},  // the same rows taken as bottom row first
      {"32.wmv", 32, false, true},
      {"16.wmv", 16, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = file(c.name);
    {
      // There is no call to close() here: the writer's destructor, at the end of this inner block,
      // has to finish the file before ffmpeg reads it.
      cMovieWriterWMV writer(path.c_str(), kMovieProfileCapture, 25, 32, 32);
      const auto pixels = redTop(32, 32, c.bits);
      ASSERT_EQ(writer.frameWrite(32, 32, pixels.data(), c.bits, c.bottomUp), kMovieOk);
    }
    auto [top, bottom] = firstFrameEnds(path, 32, 32);
    // An upright picture needs red on top and blue at the bottom. For the flipped one the last
    // check is what proves the turn, since the first two would also hold for a picture with no red
    // in it.
    EXPECT_EQ(isRed(top), c.redOnTop);
    EXPECT_EQ(isBlue(bottom), c.redOnTop);
    EXPECT_EQ(isRed(bottom), !c.redOnTop);
  }
}

TEST_F(MovieWriter, PictureSizeOfTheProfileOrTheCaller) {
  const auto pixels = redTop(40, 30, 24);
  // No size given: the profile's own.
  std::string path = file("profile.wmv");
  {
    // A width of 0 alone is enough to select the profile's size. The height of 30 passed with it
    // must be ignored too, as the probe below expects both of the profile's measures.
    cMovieWriterWMV writer(path.c_str(), kMovieProfileCapture, 10, 0, 30);
    ASSERT_EQ(writer.frameWrite(40, 30, pixels.data(), 24, false), kMovieOk);
  }
  const tMovieProfile* profile = movieProfileFind(kMovieProfileCapture);
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(probe(path, "-select_streams v -show_entries stream=width,height"),
            std::to_string(profile->width) + "," + std::to_string(profile->height) + "\n");
  // A given size scales the input to it.
  path = file("given.wmv");
  {
    // The size given here is that of the movie, the one given to frameWrite is that of the input.
    // 40 by 30 is doubled to 80 by 60, so the 7 red rows cover about 14 and the first row is still
    // red.
    cMovieWriterWMV writer(path.c_str(), kMovieProfileCapture, 10, 80, 60);
    ASSERT_EQ(writer.frameWrite(40, 30, pixels.data(), 24, false), kMovieOk);
  }
  EXPECT_EQ(probe(path, "-select_streams v -show_entries stream=width,height"), "80,60\n");
  auto [top, bottom] = firstFrameEnds(path, 80, 60);
  EXPECT_TRUE(isRed(top));
  EXPECT_TRUE(isBlue(bottom));
}

TEST_F(MovieWriter, BitmapsWithPaddedRows) {
  const std::string path = file("bitmap.wmv");
  // 30 pixels of 3 bytes in rows of 92 bytes, stored bottom row first.
  auto topFirst = redTop(30, 20, 24, 92);
  std::vector<uint8_t> bottomFirst(topFirst.size());
  // Row y goes to row 19 - y, so the red rows 0 to 4 end up as rows 15 to 19. The flag `true` in
  // the bitmap has to turn them back for red to be on top in the movie.
  for (int y = 0; y < 20; ++y)
    std::copy_n(&topFirst[size_t(y) * 92], 92, &bottomFirst[size_t(19 - y) * 92]);
  {
    cMovieWriterWMV writer(path.c_str(), kMovieProfileCapture, 15, 30, 20);
    tMovieBitmap bitmap{30, 20, 92, 24, true, bottomFirst.data()};
    ASSERT_EQ(writer.bitmapWrite(bitmap), kMovieOk);
    ASSERT_EQ(writer.bitmapWrite(bitmap), kMovieOk);
  }
  // The same bitmap was written twice, and both writes must become packets: an unchanged picture
  // isn't dropped.
  EXPECT_EQ(lines(probe(path, "-select_streams v -show_entries packet=pts_time")).size(), 2u);
  auto [top, bottom] = firstFrameEnds(path, 30, 20);
  EXPECT_TRUE(isRed(top));
  EXPECT_TRUE(isBlue(bottom));
}

TEST_F(MovieWriter, FailuresLeaveTheWriterIdle) {
  const auto pixels = redTop(16, 16, 24);
  struct tCase {
    const char* name;
    // The name is held as a string because file() returns a temporary; a plain pointer into it
    // would dangle once the table is built.
    std::string file;
    tGuid profile;
    int fps;
    int bits;
    const char* message;
  } cases[] = {
      {"unknown profile", file("a.wmv"), tGuid{1, 2, 3, {4}}, 30, 24, "Unable to Load System Profile"},
      {"frame rate 0", file("b.wmv"), kMovieProfileCapture, 0, 24, "Unable to Set Media Type"},
      {"negative frame rate", file("c.wmv"), kMovieProfileCapture, -5, 24, "Unable to Set Media Type"},
      {"8-bit pixels", file("d.wmv"), kMovieProfileCapture, 30, 8, "Unable to Set Media Type"},
      {"no file name", "", kMovieProfileCapture, 30, 24, "Unable to Set Output Filename"},
      {"file name too long", file(std::string(2100, 'x').c_str()), kMovieProfileCapture, 30, 24,
       "Unable to Convert Output Filename"},
      {"missing folder", file("none/e.wmv"), kMovieProfileCapture, 30, 24, "Unable to Initialize Writing"},
      // Names are local paths, never URLs of other protocols.
      {"a URL", "http://localhost:9/f.wmv", kMovieProfileCapture, 30, 24, "Unable to Initialize Writing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Some of these failures could show at construction and others at the first frame. The test
    // doesn't tell them apart and looks at the message and state after the first frameWrite.
    cMovieWriterWMV writer(c.file.c_str(), c.profile, c.fps, 16, 16);
    EXPECT_EQ(writer.frameWrite(16, 16, pixels.data(), c.bits, false), kMovieFail);
    EXPECT_STREQ(writer.message(), c.message);
    EXPECT_EQ(writer.state(), cMovieWriterWMV::stateIdle);
    // This second frame has 24 bits in every case, so after the 8-bit case it is refused because
    // the writer is idle and not because of its format.
    EXPECT_EQ(writer.frameWrite(16, 16, pixels.data(), 24, false), kMovieFail);
    EXPECT_STREQ(writer.message(), c.message) << "an idle writer keeps its message";
    // With an error code, exists() returns false for a name the system rejects as too long, where
    // the other form would throw.
    std::error_code ignored;
    EXPECT_FALSE(!c.file.empty() && fs::exists(c.file, ignored)) << "no file is left behind";
  }
}

TEST_F(MovieWriter, FramesMustKeepTheFirstFramesSize) {
  const std::string path = file("sizes.wmv");
  cMovieWriterWMV writer(path.c_str(), kMovieProfileCapture, 30, 32, 32);
  const auto small = redTop(32, 32, 24);
  const auto large = redTop(48, 32, 24);
  ASSERT_EQ(writer.frameWrite(32, 32, small.data(), 24, false), kMovieOk);
  // The picture size was fixed at 32 by 32 and input can be scaled to it, yet a second input size
  // isn't scaled but ends the writing. Going back to the right size afterwards doesn't revive the
  // writer.
  EXPECT_EQ(writer.frameWrite(48, 32, large.data(), 24, false), kMovieFail);
  EXPECT_STREQ(writer.message(), "Unable to Write Frame");
  EXPECT_EQ(writer.state(), cMovieWriterWMV::stateIdle);
  EXPECT_EQ(writer.frameWrite(32, 32, small.data(), 24, false), kMovieFail);
  // What was written before the failure is a complete movie.
  EXPECT_EQ(lines(probe(path, "-select_streams v -show_entries packet=pts_time")),
            (std::vector<std::string>{"0.000000"}));
}

// A writer given a bound in bytes: frames of noise go in until the file
// would pass it, or the close would; the file on disk never does, and the
// writer says it reached the bound. Without one the same frames all go in.
TEST_F(MovieWriter, TheFileNeverPassesItsBoundInBytes) {
  std::vector<std::vector<uint8_t>> noise(8, std::vector<uint8_t>(size_t(160) * 120 * 3));
  // The generator has a fixed seed, so the bounded and unbounded runs get the same frames. The top
  // byte is taken because the low bits of such a generator repeat after a few steps. Noise
  // compresses badly, which makes the file large enough to cut in the middle.
  uint32_t seed = 1;
  for (std::vector<uint8_t>& frame : noise)
    for (uint8_t& byte : frame) byte = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
  const int frames = 60;
  const std::string unbounded = file("unbounded.wmv");
  {
    cMovieWriterWMV writer(unbounded.c_str(), kMovieProfileCapture, 30, 160, 120);
    for (int i = 0; i < frames; ++i) ASSERT_EQ(writer.frameWrite(160, 120, noise[i % 8].data(), 24, false), kMovieOk);
    writer.close();
    EXPECT_FALSE(writer.bytesMaxReached());
  }
  const uint64_t whole = fs::file_size(unbounded);
  // The bounds below are derived from this size, so a tiny file would make "the middle of the
  // stream" meaningless.
  ASSERT_GT(whole, 100000u);
  EXPECT_EQ(lines(probe(unbounded, "-select_streams v -show_entries packet=pts_time")).size(), size_t(frames));

  // Within the first buffer, in the middle of the stream, one byte short.
  for (const uint64_t bound : {uint64_t(100), whole / 2, whole - 1}) {
    SCOPED_TRACE(bound);
    const std::string path = file("bounded.wmv");
    cMovieWriterWMV writer(path.c_str(), kMovieProfileCapture, 30, 160, 120, bound);
    int written = 0;
    while (written < frames && writer.frameWrite(160, 120, noise[written % 8].data(), 24, false) == kMovieOk) {
      ++written;
      EXPECT_LE(fs::file_size(path), bound);
    }
    writer.close();
    EXPECT_LE(fs::file_size(path), bound);
    // This is asked after close() because closing may itself be what meets the bound.
    EXPECT_TRUE(writer.bytesMaxReached());
    EXPECT_EQ(writer.state(), cMovieWriterWMV::stateIdle);
    // If the sixty frames were accepted, no frame failed and this message isn't expected.
    if (written < frames) {
      EXPECT_STREQ(writer.message(), "Unable to Write Frame");
    }
    // The next bound uses the same name, and an old file left there could be measured in place of
    // the new one.
    fs::remove(path);
  }
}
