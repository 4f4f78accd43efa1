// ffprobe and ffmpeg reading back the movies a capture wrote, with a folder
// of the test's own.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/shell.h"

namespace Tarnwick::Test {

// The movie tools and a folder of the test's own.
class cMovieTools {
 public:
  cMovieTools() {
    char name[] = "/tmp/tw_capture_XXXXXX";
    if (::mkdtemp(name)) folder_ = name;
  }
  ~cMovieTools() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  cMovieTools(const cMovieTools&) = delete;
  cMovieTools& operator=(const cMovieTools&) = delete;

  static bool available() { return shellRun("command -v ffprobe >/dev/null && command -v ffmpeg >/dev/null") == 0; }

  std::string file(const char* name) const { return (folder_ / name).string(); }

  // The video stream as ffprobe reads it, the entries comma-separated in
  // ffprobe's order.
  static std::string stream(const std::string& path,
                            const std::string& entries = "codec_name,width,height,r_frame_rate,nb_read_frames") {
    std::string out;
    EXPECT_EQ(shellRun("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=" + entries +
                           " -of csv=p=0 '" + path + "'",
                       &out),
              0);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  // Frame `index` as ffmpeg decodes it, red, green and blue, top row first.
  std::vector<uint8_t> frame(const std::string& path, int index, int width, int height) const {
    const std::string raw = file("frame.rgb");
    EXPECT_EQ(shellRun("ffmpeg -v error -y -i '" + path + "' -vf 'select=eq(n\\," + std::to_string(index) +
                       ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 '" + raw + "'"),
              0);
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    FILE* in = std::fopen(raw.c_str(), "rb");
    const size_t got = in ? std::fread(rgb.data(), 1, rgb.size(), in) : 0;
    if (in) std::fclose(in);
    EXPECT_EQ(got, rgb.size());
    return rgb;
  }

 private:
  std::filesystem::path folder_;
};

}  // namespace Tarnwick::Test
