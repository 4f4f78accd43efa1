// cFileInflate over arbitrary bytes, read in pieces of changing sizes. It
// must deliver exactly what zlib decodes from the whole input at once, up to
// the end of the stream or the first corrupt byte, and then stay at its end.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "util/store/file_inflate.h"
#include "util/store/file_memory.h"

using namespace Tarnwick::Util;

namespace {

// Decompressed output is cut here; a few kilobytes of input can ask for
// megabytes. Both buffers are made once: a fresh block of this size for
// every input would cost more than the decoding.
constexpr size_t kOutputMax = 1 << 20;
uint8_t expected[kOutputMax], got[kOutputMax];

size_t reference(const uint8_t* data, size_t size) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) std::abort();
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = uInt(size);
  z.next_out = expected;
  z.avail_out = uInt(kOutputMax);
  while (z.avail_out > 0) {
    const uInt in = z.avail_in, room = z.avail_out;
    const int r = inflate(&z, Z_NO_FLUSH);
    if (r != Z_OK || (z.avail_in == in && z.avail_out == room)) break;
  }
  inflateEnd(&z);
  return kOutputMax - z.avail_out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > cFileInflate::kBufferSize) return 0;  // the reference reads in one piece
  const size_t length = reference(data, size);
  cRefPtr<cFile> file = cFileInflate::create(cRefPtr<cFile>(new cFileMemory(data, unsigned(size))));
  size_t done = 0;
  static const unsigned pieces[] = {1, 3, 512, 16384, 7, 65536, 2};
  for (unsigned i = size % 7; done < kOutputMax; ++i) {
    const unsigned n = std::min<unsigned>(pieces[i % 7], unsigned(kOutputMax - done));
    const unsigned read = file->read(got + done, n);
    if (read > n) std::abort();
    done += read;
    if (file->tell() != done) std::abort();
    if (read < n) {
      uint8_t more;
      if (!file->eof() || file->read(&more, 1) != 0) std::abort();
      break;
    }
  }
  if (done != length || std::memcmp(got, expected, done) != 0) std::abort();
  return 0;
}
