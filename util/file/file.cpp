#include "util/file/file.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "util/base/debug.h"
#include "util/base/format.h"
#include "util/system/log.h"

namespace Tarnwick::Util {

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);

namespace {

// The stored form of a scalar: its bits as an unsigned integer of its width,
// laid out least significant byte first whatever the host's order.
template <class T>
using tBits = std::conditional_t<sizeof(T) == 1, uint8_t,
              std::conditional_t<sizeof(T) == 2, uint16_t,
              std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;

template <class T>
inline void scalarWrite(cFile& file, const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  using U = tBits<T>;
  static_assert(sizeof(U) == sizeof(T));
  const U bits = std::bit_cast<U>(value);
  uint8_t bytes[sizeof(U)];
  for (unsigned i = 0; i < sizeof(U); ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
  file.writeExact(bytes, sizeof bytes);
}

[[noreturn]] void raise(int32_t operation, int32_t size) { throw cFileException{operation, size}; }

}  // namespace

cFile::~cFile() = default;

bool cFile::flush() { return true; }

const void* cFile::data() { return nullptr; }

void cFile::readExactSlow(void* dst, unsigned n) {
  unsigned done = read(dst, n);
  if (done == n) return;
  if (done > n) raise(cFileException::eRead, static_cast<int32_t>(n));
  // A raw read may deliver less than asked (a stream at a buffer boundary):
  // keep asking, and fail only when the data has really ended.
  auto* out = static_cast<uint8_t*>(dst);
  while (done < n) {
    const unsigned got = read(out + done, n - done);
    if (got == 0 || got > n - done) raise(cFileException::eRead, static_cast<int32_t>(n));
    done += got;
  }
}

void cFile::writeExact(const void* src, unsigned n) {
  if (!write(src, n)) raise(cFileException::eWrite, static_cast<int32_t>(n));
}

cFile::eTextEnd cFile::textScan(std::string& text, unsigned max) {
  for (;;) {
    // The bytes in memory are searched at once; the others come one by one.
    const uint8_t* at = readNext_;
    const uint8_t* end = readEnd_;
    if (at == end) {
      uint8_t c;
      if (read(&c, 1) == 0) return eTextEnd::DataEnd;
      if (c == 0 || c == 0xFF) return eTextEnd::Terminator;
      if (text.size() >= max) return eTextEnd::TooLong;
      text.push_back(static_cast<char>(c));
      continue;
    }
    const uint8_t* stop = at;
    while (stop != end && *stop != 0 && *stop != 0xFF) ++stop;
    const size_t room = max - std::min<size_t>(text.size(), max);
    if (size_t(stop - at) > room) {
      text.append(reinterpret_cast<const char*>(at), room);
      readNext_ = at + room + 1;
      return eTextEnd::TooLong;
    }
    text.append(reinterpret_cast<const char*>(at), size_t(stop - at));
    if (stop != end) {
      readNext_ = stop + 1;
      return eTextEnd::Terminator;
    }
    readNext_ = end;
  }
}

bool cFile::remaining(unsigned& bytes) {
  // A file whose bytes lie in memory, or that reports a size, knows how much
  // is left; a forward-only stream reports size 0 and does not.
  const unsigned total = size();
  if (total == 0 && !data()) return false;
  const unsigned position = tell();
  bytes = position <= total ? total - position : 0;
  return true;
}

// ---- scalars ----

void cFile::write(const bool& value) {
  const uint8_t b = value ? 1 : 0;
  scalarWrite(*this, b);
}

#define TW_FILE_SCALAR(type) \
  void cFile::write(const type& value) { scalarWrite(*this, value); }
TW_FILE_SCALAR(int8_t)
TW_FILE_SCALAR(int16_t)
TW_FILE_SCALAR(int32_t)
TW_FILE_SCALAR(int64_t)
TW_FILE_SCALAR(uint8_t)
TW_FILE_SCALAR(uint16_t)
TW_FILE_SCALAR(uint32_t)
TW_FILE_SCALAR(uint64_t)
TW_FILE_SCALAR(float)
TW_FILE_SCALAR(double)
TW_FILE_SCALAR(Base::tLong)
TW_FILE_SCALAR(Base::tULong)
TW_FILE_SCALAR(Base::tTime)
TW_FILE_SCALAR(Base::tTimeDelta)
#undef TW_FILE_SCALAR

// ---- texts ----

void cFile::write(const std::string& value) {
  // A reader stops at a zero byte or 0xFF, so a text holding one would leave
  // the rest of it to be read as the next items: store only what reads back.
  size_t length = textEnd(value);
  if (length == std::string::npos) {
    length = value.size();
  } else {
    logError("File: text cut at byte %u (a zero byte or 0xFF cannot be stored)\n", static_cast<unsigned>(length));
  }
  if (length > kStringMax) raise(cFileException::eWrite, static_cast<int32_t>(length));
  if (length) writeExact(value.data(), static_cast<unsigned>(length));
  const int8_t zero = 0;
  write(zero);
}

void cFile::read(std::string& value) {
  std::string text;
  // The end of the data ends the text, without an error.
  if (textScan(text, kStringMax) == eTextEnd::TooLong) {
    logError("File: stored text longer than %u bytes\n", kStringMax);
    raise(cFileException::eRead, static_cast<int32_t>(kStringMax + 1));
  }
  value = std::move(text);
}

// ---- tags ----

void cFile::tagWrite(const char* tag) {
  if (!TW_ASSERT(tag && strlen(tag) == 4)) return;
  writeExact(tag, 4);
}

bool cFile::tagRead(const char* tag) {
  if (!TW_ASSERT(tag && strlen(tag) == 4)) return false;
  char bytes[4];
  readExact(bytes, 4);
  return std::memcmp(bytes, tag, 4) == 0;
}

// ---- lines ----

std::string cFile::lineRead() {
  std::string line;
  for (;;) {
    uint8_t c;
    if (!byteRead(c)) break;
    if (c == 0x0D) continue;
    if (c == 0x0A || c == 0x0C || c == 0 || c == 0xFF) break;
    if (line.size() == kLineMax) {
      // The line goes on: this character starts the next call's part. A
      // line of exactly kLineMax characters has had its end consumed above,
      // so it is not followed by an empty one. A file that cannot step
      // back keeps the character here rather than lose it.
      if (!seek(-1, 1)) line.push_back(static_cast<char>(c));
      break;
    }
    line.push_back(static_cast<char>(c));
  }
  return line;
}

void cFile::lineWrite(const std::string& text) {
  if (!text.empty()) writeExact(text.data(), static_cast<unsigned>(text.size()));
  const int8_t lf = 0x0A;
  write(lf);
}

// ---- bit fields ----

void cFile::bitsReadBegin() {
  bitCount_ = 0;
  bitByte_ = 0;
}

unsigned cFile::bitsRead(int n) {
  if (n < 0 || n > 32) {
    logError("File: cannot read a bit field of %d bits\n", n);
    raise(cFileException::eRead, 4);
  }
  if (bitCount_ < 0 || bitCount_ > 8) bitCount_ = 0;
  // 64 bits wide so that shifting a whole 32-bit field stays defined.
  uint64_t result = 0;
  while (n > bitCount_) {
    result |= static_cast<uint64_t>(bitByte_) << (n - bitCount_);
    n -= bitCount_;
    uint8_t next;
    read(next);
    bitByte_ = next;
    bitCount_ = 8;
  }
  result |= static_cast<uint64_t>(bitByte_ >> (bitCount_ - n));
  bitCount_ = static_cast<int8_t>(bitCount_ - n);
  bitByte_ = static_cast<uint8_t>(bitByte_ & ((1u << bitCount_) - 1));
  return static_cast<unsigned>(result);
}

int cFile::bitsReadSigned(int n) {
  uint32_t value = bitsRead(n);
  if (n > 0 && n < 32 && (value >> (n - 1)) & 1) value |= ~0u << n;
  return static_cast<int>(value);
}

void cFile::bitsWriteBegin() {
  bitCount_ = 8;
  bitByte_ = 0;
}

void cFile::bitsWrite(int n, unsigned value) {
  if (n < 0 || n > 32) {
    logError("File: cannot write a bit field of %d bits\n", n);
    raise(cFileException::eWrite, 4);
  }
  if (bitCount_ < 0 || bitCount_ > 8) bitsWriteBegin();
  uint64_t bits = value & ((uint64_t(1) << n) - 1);
  while (n > bitCount_) {
    bitByte_ = static_cast<uint8_t>(bitByte_ | (bits >> (n - bitCount_)));
    write(bitByte_);
    n -= bitCount_;
    bits &= (uint64_t(1) << n) - 1;
    bitsWriteBegin();
  }
  bitByte_ = static_cast<uint8_t>(bitByte_ | (bits << (bitCount_ - n)));
  bitCount_ = static_cast<int8_t>(bitCount_ - n);
}

void cFile::bitsWriteFlush() {
  if (bitCount_ != 8) write(bitByte_);
}

// ---- 16-bit-length strings ----

void cFile::stringWrite16(const std::string& text) {
  // Readers accept lengths 1 to 254 only; anything longer could not be read back.
  if (text.size() > 254) raise(cFileException::eWrite, static_cast<int32_t>(text.size()));
  const int16_t length = static_cast<int16_t>(text.size());
  write(length);
  if (length) writeExact(text.data(), static_cast<unsigned>(length));
}

std::string cFile::stringRead16() {
  int16_t length;
  read(length);
  if (length == 0) return std::string();
  if (length < 0 || length > 254) {
    logError("File: bad text length %d\n", length);
    raise(cFileException::eRead, 2);
  }
  char bytes[254];
  readExact(bytes, static_cast<unsigned>(length));
  return std::string(bytes, strnlen(bytes, static_cast<size_t>(length)));
}

unsigned cFile::stringRead16(char* buffer, unsigned capacity) {
  int16_t stored;
  read(stored);
  const unsigned length = static_cast<unsigned>(static_cast<int32_t>(stored));
  if (length >= capacity || !buffer) return 0;
  if (length) readExact(buffer, length);
  buffer[length] = 0;
  return length;
}

// ---- formatted text ----

void cFile::printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  try {
    vprintf(format, args);
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
}

void cFile::vprintf(const char* format, va_list args) {
  char text[kPrintfBuffer];
  const int length = formatBufferV(text, sizeof text, format, args);
  // A longer text would be cut without notice: refuse it.
  if (length < 0 || length >= static_cast<int>(sizeof text)) raise(cFileException::eWrite, length < 0 ? 0 : length);
  if (length) writeExact(text, static_cast<unsigned>(length));
}

void cFile::textDelimiter(const char*, ...) {}

void cFile::textComment(const char*, va_list) {}

}  // namespace Tarnwick::Util
