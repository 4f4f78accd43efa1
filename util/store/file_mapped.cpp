/*
 * Opens a view of the file and lets the inherited memory-file code read straight from it, until
 * the destructor closes the view.
 */
#include "util/store/file_mapped.h"

namespace Tarnwick::Util {

cRefPtr<cFileMapped> cFileMapped::create(const char* name, bool writable, int offset) {
  if (writable || offset < 0 || !name) return nullptr;
  Platform::tMappedView view;
  if (!Platform::mappedViewOpen(name, uint32_t(offset), view)) return nullptr;
  return cRefPtr<cFileMapped>(new cFileMapped(view));
}

cFileMapped::cFileMapped(const Platform::tMappedView& view) noexcept
    : cFileMemory(view.data, view.size, 0), view_(view) {}

cFileMapped::~cFileMapped() { Platform::mappedViewClose(view_); }

cRefPtr<cFile> cFileMapped::clone() {
  // The clone starts at this file's current position and moves independently from there.
  return cRefPtr<cFile>(new cFileMemory(data_, size_, position_, cRefPtr<const cRefCount>(this)));
}

}  // namespace Tarnwick::Util
