// A stream over bytes in memory, as a container hands one to a control's
// IPersistStreamInit: reads and writes at the seek position, the bytes
// growing as they are written. `readLimit` makes each read hand over at
// most that many bytes, as streams may.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/com/ole.h"

namespace Tarnwick::Test {

// Read, Write and Seek share one position over one vector, so written bytes are read back only
// after seeking to where they began. SetSize changes the vector alone. Commit succeeds with
// nothing to flush, while Revert, copying, locking, Stat and Clone answer E_NOTIMPL.
class cMemoryStream final : public Platform::cObject<Platform::IStream> {
 public:
  using HRESULT = Platform::HRESULT;
  using ULONG = Platform::ULONG;

  std::vector<uint8_t> bytes;
  size_t position = 0;
  ULONG readLimit = ~ULONG(0);

  HRESULT Read(void* data, ULONG count, ULONG* read) override {
    // The inner min keeps the unsigned subtraction from wrapping when the position lies past the
    // end; the read then yields 0 bytes.
    const size_t n = std::min<size_t>({count, readLimit, bytes.size() - std::min(position, bytes.size())});
    if (n) std::memcpy(data, bytes.data() + position, n);
    position += n;
    if (read) *read = ULONG(n);
    // With readLimit 3, a count of 8 gives 3 bytes and S_FALSE even if more remain.
    return n == count ? Platform::S_OK : Platform::S_FALSE;
  }
  HRESULT Write(const void* data, ULONG count, ULONG* written) override {
    // Grows only: writing 4 bytes at position 12 of 10 makes 16, with bytes 10 and 11 zero.
    if (position + count > bytes.size()) bytes.resize(position + count);
    if (count) std::memcpy(bytes.data() + position, data, count);
    position += count;
    if (written) *written = count;
    return Platform::S_OK;
  }
  HRESULT Seek(Platform::LARGE_INTEGER move, Platform::DWORD origin, Platform::ULARGE_INTEGER* at) override {
    const int64_t base = origin == 0 ? 0 : origin == 1 ? int64_t(position) : int64_t(bytes.size());
    // Refused before position or `at` changes. From the end of 10 bytes, -4 lands at 6.
    if (base + move.QuadPart < 0) return Platform::STG_E_INVALIDFUNCTION;
    position = size_t(base + move.QuadPart);
    if (at) at->QuadPart = position;
    return Platform::S_OK;
  }
  HRESULT SetSize(Platform::ULARGE_INTEGER size) override {
    // Shrinking can leave the position past the end.
    bytes.resize(size_t(size.QuadPart));
    return Platform::S_OK;
  }
  HRESULT CopyTo(IStream*, Platform::ULARGE_INTEGER, Platform::ULARGE_INTEGER*, Platform::ULARGE_INTEGER*) override {
    return Platform::E_NOTIMPL;
  }
  HRESULT Commit(Platform::DWORD) override { return Platform::S_OK; }
  HRESULT Revert() override { return Platform::E_NOTIMPL; }
  HRESULT LockRegion(Platform::ULARGE_INTEGER, Platform::ULARGE_INTEGER, Platform::DWORD) override {
    return Platform::E_NOTIMPL;
  }
  HRESULT UnlockRegion(Platform::ULARGE_INTEGER, Platform::ULARGE_INTEGER, Platform::DWORD) override {
    return Platform::E_NOTIMPL;
  }
  HRESULT Stat(Platform::STATSTG*, Platform::DWORD) override { return Platform::E_NOTIMPL; }
  HRESULT Clone(IStream**) override { return Platform::E_NOTIMPL; }

 private:
  ~cMemoryStream() override = default;
};

}  // namespace Tarnwick::Test
