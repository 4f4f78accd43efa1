// cFile's reads over arbitrary bytes. The input is a script and a file: the
// first byte counts the operation bytes that follow it, and the rest is the
// file they read from, each operation in turn until the data ends.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "util/file/file.h"
#include "util/store/file_memory.h"

using namespace Tarnwick::Util;

namespace {

void typedRead(cFile& file, unsigned id) {
  switch (id) {
#define TW_FUZZ_READ(typeId, name, type) \
  case typeId: {                         \
    type value{};                        \
    file.read(value);                    \
    break;                               \
  }
    TW_FILE_VALUE_TYPES(TW_FUZZ_READ)
#undef TW_FUZZ_READ
  }
}

void operate(cFile& file, uint8_t op) {
  const int n = op >> 3;  // 0 to 31
  switch (op & 7) {
    case 0: {
      const std::string line = file.lineRead();
      if (line.size() > cFile::kLineMax || line.find_first_of(std::string("\n\f\0\xff", 4)) != std::string::npos)
        std::abort();
      break;
    }
    case 1: file.bitsReadBegin(); break;
    case 2: {
      // Widths -1 to 33: the reader refuses what is not 0 to 32.
      const int bits = n + 2 - (n & 1) * 3;
      const unsigned value = file.bitsRead(bits);
      if (bits < 32 && bits >= 0 && (uint64_t(value) >> bits) != 0) std::abort();
      break;
    }
    case 3: file.bitsReadSigned(n + 1); break;
    case 4:
      if (file.stringRead16().size() > 254) std::abort();
      break;
    case 5: {
      char buffer[40];
      std::memset(buffer, 0x55, sizeof buffer);
      const unsigned capacity = unsigned(n);
      const unsigned length = file.stringRead16(buffer, capacity);
      if (length && (length >= capacity || buffer[length] != 0)) std::abort();
      for (unsigned i = capacity; i < sizeof buffer; ++i)
        if (buffer[i] != 0x55) std::abort();
      break;
    }
    // The typed reads of value type ids 1 to 55, and tags.
    case 6:
      if (n < 23) typedRead(file, unsigned(n) + 33);
      else file.tagRead("QONC");
      break;
    case 7: typedRead(file, unsigned(n) + 1); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t ops = std::min<size_t>(data[0], size - 1);
  const uint8_t* script = data + 1;
  cRefPtr<cFile> file(new cFileMemory(script + ops, unsigned(size - 1 - ops)));
  // A few failed reads are worth following; after that the data has
  // usually run out, and each raise costs more than many reads.
  int failures = 0;
  for (size_t step = 0; step < 4 * (ops + 1) && !file->eof() && failures < 4; ++step) {
    try {
      operate(*file, ops ? script[step % ops] : 0);
    } catch (const cFileException& e) {
      if (e.operation_ != cFileException::eRead || e.size_ <= 0) std::abort();
      ++failures;
    }
    if (file->tell() > file->size()) std::abort();
  }
  return 0;
}
