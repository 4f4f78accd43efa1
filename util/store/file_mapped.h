// cFileMapped: a memory file over a read-only mapping of an operating-system file.
#pragma once

#include "platform/files/files.h"
#include "util/store/file_memory.h"

namespace Tarnwick::Util {

class cFileMapped : public cFileMemory {
 public:
  // The bytes from `offset` to the end of the file. Null when `writable` is
  // set, the offset is negative or past the end, or the file cannot be
  // mapped (missing, empty, a folder).
  static cRefPtr<cFileMapped> create(const char* name, bool writable, int offset);
  ~cFileMapped() override;

  // A memory file over the same bytes that keeps this mapping alive.
  cRefPtr<cFile> clone() override;

 private:
  explicit cFileMapped(const Platform::tMappedView& view) noexcept;

  Platform::tMappedView view_;
};

}  // namespace Tarnwick::Util
