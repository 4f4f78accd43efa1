// A file over a byte vector, for tests only: grows on writes, can be told
// to refuse writes, to deliver reads in pieces of a chosen size, to hide its
// size like a forward-only stream, or to offer its bytes as memory.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "util/file/file.h"

namespace Tarnwick::Test {

class cTestFileVector : public Util::cFile {
 public:
  cTestFileVector() = default;
  explicit cTestFileVector(std::vector<uint8_t> bytes, bool inMemory = false)
      : bytes_(std::move(bytes)), inMemory_(inMemory) {}
  explicit cTestFileVector(const std::string& bytes) : bytes_(bytes.begin(), bytes.end()) {}

  using Util::cFile::read;
  using Util::cFile::write;

  Util::cRefPtr<Util::cFile> clone() override {
    auto* copy = new cTestFileVector(bytes_, inMemory_);
    copy->position_ = position_;
    return copy;
  }
  unsigned read(void* dst, unsigned n) override {
    n = std::min<unsigned>(n, static_cast<unsigned>(bytes_.size() - position_));
    if (piece_) n = std::min(n, piece_);
    if (n) std::memcpy(dst, bytes_.data() + position_, n);
    position_ += n;
    return n;
  }
  bool write(const void* src, unsigned n) override {
    if (refuseWrites_) return false;
    if (position_ + n > bytes_.size()) bytes_.resize(position_ + n);
    if (n) std::memcpy(bytes_.data() + position_, src, n);
    position_ += n;
    return true;
  }
  bool seek(int offset, int whence) override {
    long base = whence == 0 ? 0 : whence == 1 ? long(position_) : long(bytes_.size());
    long at = base + offset;
    if (at < 0 || at > long(bytes_.size())) return false;
    position_ = size_t(at);
    return true;
  }
  unsigned tell() override { return unsigned(position_); }
  // A forward-only stream does not know its size.
  unsigned size() override { return sizeUnknown_ ? 0 : unsigned(bytes_.size()); }
  bool eof() override { return position_ >= bytes_.size(); }
  const void* data() override { return inMemory_ ? bytes_.data() : nullptr; }

  std::vector<uint8_t>& bytes() { return bytes_; }

  std::vector<uint8_t> bytes_;
  size_t position_ = 0;
  bool refuseWrites_ = false;
  unsigned piece_ = 0;  // deliver at most this many bytes per read (0: all)
  bool sizeUnknown_ = false;
  bool inMemory_ = false;
};

// Bytes as lower-case hex digits, two per byte.
inline std::string hexOf(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Hex digits back to bytes; spaces between byte pairs are skipped.
inline std::vector<uint8_t> bytesOf(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

}  // namespace Tarnwick::Test
