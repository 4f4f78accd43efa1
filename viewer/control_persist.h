// The control's persisted properties as a stream holds them: what
// IPersistStreamInit saves and loads, the same three properties the
// property bag carries ("_cx", "_cy" and "URL").
//
// The record, little-endian, 16 bytes and then the URL:
//   0   version, unsigned 32-bit, 1
//   4   _cx, the extent's width in HIMETRIC, unsigned 32-bit
//   8   _cy, its height, unsigned 32-bit
//   12  the URL's length in UTF-16 code units, unsigned 32-bit
//   16  the URL's code units, 2 bytes each, no terminator
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/ole.h"

namespace Tarnwick::Viewer {

using namespace Tarnwick::Platform;

struct tControlProperties {
  uint32_t cx = 0;
  uint32_t cy = 0;
  std::u16string url;
};

inline constexpr uint32_t kControlPropertiesVersion = 1;
inline constexpr uint32_t kControlPropertiesHeader = 16;
// The longest URL a record may hold, in code units: a file name or an
// address, never more.
inline constexpr uint32_t kControlPropertiesUrlMax = 32768;

// The record's size in bytes.
uint64_t controlPropertiesSize(const tControlProperties& properties);
// Writes the record; the stream's failure, STG_E_WRITEFAULT when it took
// less than it was given, or E_FAIL for a URL too long to store.
HRESULT controlPropertiesWrite(ISequentialStream* stream, const tControlProperties& properties);
// Reads a record into `properties`, which keeps its values unless the
// whole record was read: STG_E_READFAULT when the stream ends early, E_FAIL
// (with a log line) for another version or a URL past the longest.
HRESULT controlPropertiesRead(ISequentialStream* stream, tControlProperties& properties);

}  // namespace Tarnwick::Viewer
