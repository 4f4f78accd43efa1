// cFileInflate over arbitrary bytes, read in pieces of changing sizes. It
// must deliver exactly what zlib decodes from the whole input at once, up to
// the end of the stream or the first corrupt byte, and then stay at its end.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "util/store/file_inflate.h"
#include "util/store/file_memory.h"

using namespace Tarnwick::Util;

namespace {

// Decompressed output is cut here; a few kilobytes of input can ask for
// megabytes.
constexpr size_t kOutputMax = 1 << 22;

std::vector<uint8_t> reference(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out(kOutputMax);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) std::abort();
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = uInt(size);
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  while (z.avail_out > 0) {
    const uInt in = z.avail_in, room = z.avail_out;
    const int r = inflate(&z, Z_NO_FLUSH);
    if (r != Z_OK || (z.avail_in == in && z.avail_out == room)) break;
  }
  out.resize(out.size() - z.avail_out);
  inflateEnd(&z);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > cFileInflate::kBufferSize) return 0;  // the reference reads in one piece
  const std::vector<uint8_t> expected = reference(data, size);
  cRefPtr<cFile> file = cFileInflate::create(cRefPtr<cFile>(new cFileMemory(data, unsigned(size))));
  std::vector<uint8_t> got;
  static const unsigned pieces[] = {1, 3, 512, 16384, 7, 65536, 2};
  for (unsigned i = size % 7; got.size() < kOutputMax; ++i) {
    const unsigned n = std::min<unsigned>(pieces[i % 7], unsigned(kOutputMax - got.size()));
    const size_t at = got.size();
    got.resize(at + n);
    const unsigned read = file->read(got.data() + at, n);
    if (read > n) std::abort();
    got.resize(at + read);
    if (file->tell() != got.size()) std::abort();
    if (read < n) {
      if (!file->eof() || file->read(got.data(), 1) != 0) std::abort();
      break;
    }
  }
  if (got != expected) std::abort();
  return 0;
}
