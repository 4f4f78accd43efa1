// Shared fixtures of the store tests: temporary folders, a writable memory
// sink, and running outside tools.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "tests/support/shell.h"
#include "util/file/file.h"

namespace Tarnwick::Util::Test {

namespace fs = std::filesystem;

// A fresh folder, removed with everything in it at the end of the test.
class cTempDir {
 public:
  cTempDir() {
    std::string pattern = (fs::temp_directory_path() / "tw_store_XXXXXX").string();
    if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  ~cTempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

inline void writeBytes(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Bytes that compress somewhat but not to nothing: words from a small
// vocabulary mixed with noise.
inline std::string sampleBytes(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  static const char* words[] = {"vertex ", "normal ", "texture ", "scene ", "light ", "0.125 ", "\n", "\x01\x02"};
  std::string s;
  s.reserve(size + 16);
  while (s.size() < size) {
    if (rng() % 4 == 0) s += char(rng());
    else s += words[rng() % 8];
  }
  s.resize(size);
  return s;
}

// Runs a command through the shell; true when it exits with 0.
inline bool run(const std::string& command) { return Tarnwick::Test::shellRun(command) == 0; }

// A writable file that keeps everything in a string; it can be told to
// refuse writes.
class cFileSink : public cFile {
 public:
  std::string bytes;
  bool refuse = false;

  cRefPtr<cFile> clone() override { return nullptr; }
  unsigned read(void*, unsigned) override { return 0; }
  bool write(const void* src, unsigned n) override {
    if (refuse) return false;
    bytes.append(static_cast<const char*>(src), n);
    return true;
  }
  bool seek(int, int) override { return false; }
  unsigned tell() override { return unsigned(bytes.size()); }
  unsigned size() override { return unsigned(bytes.size()); }
  bool eof() override { return true; }
};

// Reads from another file at most `piece` bytes per call, as a pipe or a
// slow device delivers them.
class cFileTrickle : public cFile {
 public:
  cFileTrickle(cRefPtr<cFile> source, unsigned piece) : source_(std::move(source)), piece_(piece) {}
  cRefPtr<cFile> clone() override { return nullptr; }
  unsigned read(void* dst, unsigned n) override { return source_->read(dst, n < piece_ ? n : piece_); }
  bool write(const void*, unsigned) override { return false; }
  bool seek(int offset, int whence) override { return source_->seek(offset, whence); }
  unsigned tell() override { return source_->tell(); }
  unsigned size() override { return source_->size(); }
  bool eof() override { return source_->eof(); }

 private:
  cRefPtr<cFile> source_;
  unsigned piece_;
};

// Everything a file delivers from its position on, read in pieces of `piece`.
inline std::string readAll(cFile& file, unsigned piece = 4096) {
  std::string out, buffer(piece, '\0');
  for (;;) {
    const unsigned got = file.read(buffer.data(), piece);
    if (got == 0) break;
    out.append(buffer.data(), got);
  }
  return out;
}

}  // namespace Tarnwick::Util::Test
