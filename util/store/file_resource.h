// cFileResource: a memory file over a resource built into a module.
#pragma once

#include "platform/system/module.h"
#include "util/store/file_memory.h"

namespace Tarnwick::Util {

class cFileResource : public cFileMemory {
 public:
  // The resource `name` of `type` of a module; a null module is the module
  // that contains this code. Resources are read in place, never copied.
  // Null when the module has no such resource; only this module's own
  // resources can be reached.
  static cRefPtr<cFileResource> create(Platform::tModule module, const char* name, const char* type);
  ~cFileResource() override;

  cRefPtr<cFile> clone() override;

 private:
  cFileResource(const void* data, unsigned size, unsigned position) noexcept;
};

}  // namespace Tarnwick::Util
