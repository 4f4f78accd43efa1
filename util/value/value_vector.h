// Streaming a list of values as one counted array of value references.
// The values sit above the object streams: they use the streams, and the
// streams know nothing of them.
#pragma once

#include <algorithm>
#include <vector>

#include "util/stream/stream.h"
#include "util/value/value.h"

namespace Tarnwick::Util {

// Loading empties the vector and reads count references into it (a null
// reference stays as a null entry); saving writes the count and each entry.
// A truncated file raises cFileException out of it.
inline cStream& serializeValueVector(cStream& stream, std::vector<cRefPtr<cValue>>& values) {
  if (stream.isLoading()) {
    const int count = stream.countRead();
    refListClear(values);
    // The count comes from the file: grow as elements really arrive.
    values.reserve(static_cast<size_t>(std::min(count, 4096)));
    for (int i = 0; i < count; ++i) {
      cRefPtr<cValue> value;
      serializeRef(stream, value);
      values.push_back(std::move(value));
    }
  } else {
    stream.countWrite(static_cast<int>(values.size()));
    for (cRefPtr<cValue>& value : values) serializeRef(stream, value);
  }
  stream.blockEnd();
  return stream;
}

inline cStream* serializeValueVector(cStream* stream, std::vector<cRefPtr<cValue>>& values) {
  if (TW_ASSERT(stream)) serializeValueVector(*stream, values);
  return stream;
}

}  // namespace Tarnwick::Util
