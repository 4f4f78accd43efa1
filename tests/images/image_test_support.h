// Shared helpers of the image tests: a file over a byte vector, a temporary
// folder, running the outside tools (ImageMagick, djpeg) and reading what
// they print.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/debug_capture.h"
#include "platform/system/debug_output.h"
#include "util/file/file.h"

namespace Tarnwick::Util::Test {

using tBytes = std::vector<uint8_t>;

// A readable and writable file over a vector of bytes. A file that is not
// "in memory" hides its bytes behind read() like a stream does.
class cVectorFile : public cFile {
 public:
  cVectorFile() = default;
  explicit cVectorFile(tBytes bytes, bool inMemory = true) : bytes_(std::move(bytes)), inMemory_(inMemory) {}

  cRefPtr<cFile> clone() override { return cRefPtr<cFile>(new cVectorFile(bytes_)); }
  unsigned read(void* dst, unsigned n) override {
    const size_t left = pos_ < bytes_.size() ? bytes_.size() - pos_ : 0;
    const size_t k = n < left ? n : left;
    if (k) std::memcpy(dst, bytes_.data() + pos_, k);
    pos_ += k;
    return unsigned(k);
  }
  bool write(const void* src, unsigned n) override {
    if (pos_ + n > bytes_.size()) bytes_.resize(pos_ + n);
    if (n) std::memcpy(bytes_.data() + pos_, src, n);
    pos_ += n;
    return true;
  }
  bool seek(int offset, int whence) override {
    const int64_t base = whence == 0 ? 0 : whence == 1 ? int64_t(pos_) : int64_t(bytes_.size());
    const int64_t to = base + offset;
    if (to < 0 || to > int64_t(bytes_.size())) return false;
    pos_ = size_t(to);
    return true;
  }
  unsigned tell() override { return unsigned(pos_); }
  unsigned size() override { return unsigned(bytes_.size()); }
  bool eof() override { return pos_ >= bytes_.size(); }
  const void* data() override { return inMemory_ ? bytes_.data() : nullptr; }

  tBytes& bytes() { return bytes_; }

 private:
  tBytes bytes_;
  bool inMemory_ = true;
  size_t pos_ = 0;
};

inline cRefPtr<cVectorFile> fileOf(tBytes bytes, bool inMemory = true) {
  return cRefPtr<cVectorFile>(new cVectorFile(std::move(bytes), inMemory));
}

inline tBytes readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return tBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::filesystem::path& path, const tBytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Runs a shell command and returns what it printed on standard output.
inline bool capture(const std::string& command, tBytes& out) {
  out.clear();
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.insert(out.end(), buffer, buffer + n);
  return pclose(pipe) == 0;
}

inline bool run(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

// A folder of its own under the system's temporary folder, removed at the
// end of the test.
class cTempDir {
 public:
  cTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tw_images_XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~cTempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};


}  // namespace Tarnwick::Util::Test
