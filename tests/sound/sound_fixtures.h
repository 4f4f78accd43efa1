// Temporary folders, outside tools and hand-made RIFF files for the sound tests.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/shell.h"

namespace TwSoundTest {

namespace fs = std::filesystem;

// Owns one folder under /tmp for as long as the object lives. If mkdtemp fails, path_ stays empty
// and the destructor has nothing to remove.
class cTempFolder {
 public:
  cTempFolder() {
    // mkdtemp writes the unique suffix over the X's in place, so the name must be a writable
    // array.
    char name[] = "/tmp/tw_sound_XXXXXX";
    if (::mkdtemp(name)) path_ = name;
  }
  ~cTempFolder() {
    // Passing an error code keeps remove_all from reporting a failed removal by exception, which
    // would end the program inside a destructor.
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

using Tarnwick::Test::shellRun;

inline bool toolExists(const char* tool) {
  return shellRun(std::string("command -v ") + tool + " >/dev/null 2>&1") == 0;
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Builds RIFF files chunk by chunk, little-endian, with pad bytes.
class cRiffBuilder {
 public:
  // The size field holds the body length without the pad byte: a 3-byte body declares 3 but takes
  // 4 bytes. With `pad` false an odd body leaves the next chunk misaligned.
  cRiffBuilder& chunk(const char id[4], const std::vector<uint8_t>& body, bool pad = true) {
    append(id);
    u32(uint32_t(body.size()));
    body_.insert(body_.end(), body.begin(), body.end());
    if (pad && (body.size() & 1)) body_.push_back(0);
    return *this;
  }
  // A chunk header whose size field says `size`, followed by `body`.
  cRiffBuilder& rawChunk(const char id[4], uint32_t size, const std::vector<uint8_t>& body) {
    append(id);
    u32(size);
    body_.insert(body_.end(), body.begin(), body.end());
    return *this;
  }
  // For stereo 16-bit at 22050 Hz the byte rate is 22050 x 2 x 2 = 88200 and the block size 4. A
  // `size` above 16 appends zeros and one below 16 cuts fields off the end.
  cRiffBuilder& fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, size_t size = 16) {
    std::vector<uint8_t> b;
    put16(b, tag);
    put16(b, channels);
    put32(b, rate);
    put32(b, rate * channels * (bits / 8));
    put16(b, uint16_t(channels * (bits / 8)));
    put16(b, bits);
    b.resize(size, 0);
    return chunk("fmt ", b);
  }
  cRiffBuilder& data(size_t bytes) { return chunk("data", std::vector<uint8_t>(bytes, 0x80)); }
  // A sample-loop chunk with `loops` records, each (type, start, end).
  cRiffBuilder& smpl(const std::vector<std::array<uint32_t, 3>>& loops, uint32_t declared = ~0u,
                     size_t cut = 0) {
    std::vector<uint8_t> b(36, 0);
    uint32_t count = declared == ~0u ? uint32_t(loops.size()) : declared;
    // The count sits at byte 28 of the 36-byte header; each record adds 24 bytes, so one loop
    // gives 60.
    for (int i = 0; i < 4; ++i) b[28 + i] = uint8_t(count >> (8 * i));
    for (const auto& loop : loops) {
      put32(b, 1);        // identifier
      put32(b, loop[0]);  // type
      put32(b, loop[1]);  // start
      put32(b, loop[2]);  // end
      put32(b, 0);        // fraction
      put32(b, 0);        // play count
    }
    // `cut` must not exceed the bytes built so far. The chunk's size field is taken after the cut,
    // so it matches the shortened body.
    b.resize(b.size() - cut);
    return chunk("smpl", b);
  }
  // The whole file: "RIFF", size (or `riffSize`), form type, chunks.
  std::vector<uint8_t> file(const char form[4] = "WAVE", uint32_t riffSize = ~0u, const char tag[4] = "RIFF") const {
    std::vector<uint8_t> out;
    out.insert(out.end(), tag, tag + 4);
    // The size counts the form type and the chunks but not the first 8 bytes. A 16-byte format
    // chunk and 400 data bytes give 24 + 408 + 4 = 436.
    put32(out, riffSize == ~0u ? uint32_t(body_.size() + 4) : riffSize);
    out.insert(out.end(), form, form + 4);
    out.insert(out.end(), body_.begin(), body_.end());
    return out;
  }

  static void put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
  }
  static void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  }

 private:
  void append(const char id[4]) { body_.insert(body_.end(), id, id + 4); }
  void u32(uint32_t v) { put32(body_, v); }
  std::vector<uint8_t> body_;
};

}  // namespace TwSoundTest
