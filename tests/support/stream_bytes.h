// Object streams over bytes in memory, for the tests of stored records.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "tests/support/vector_file.h"
#include "util/stream/stream.h"

namespace Tarnwick::Test {

// What `write` puts through a saving stream.
inline std::vector<uint8_t> saved(const std::function<void(Util::cStream&)>& write) {
  cTestFileVector file;
  {
    std::unique_ptr<Util::cStream> stream(Util::cStream::create(Util::cStream::eSave, &file));
    write(*stream);
  }
  return file.bytes_;
}

// Reads `bytes` with `read` through a loading stream and says whether every
// byte was taken.
inline bool loaded(const std::vector<uint8_t>& bytes, const std::function<void(Util::cStream&)>& read) {
  cTestFileVector file(bytes);
  std::unique_ptr<Util::cStream> stream(Util::cStream::create(Util::cStream::eLoad, &file));
  read(*stream);
  return file.eof();
}

}  // namespace Tarnwick::Test
