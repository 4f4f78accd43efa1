/*
 * Looks a resource up by type and name in this module's table and serves its bytes through the
 * inherited memory-file code. No owner is handed to the base class, so files and their clones rely
 * on the module staying loaded.
 */
#include "util/store/file_resource.h"

#include "platform/files/resources.h"

namespace Tarnwick::Util {

cRefPtr<cFileResource> cFileResource::create(Platform::tModule module, const char* name, const char* type) {
  // Each module keeps its own table; another module's is out of reach.
  if (module && module != Platform::moduleOf(reinterpret_cast<const void*>(&cFileResource::create)))
    return nullptr;
  const Platform::tResource* resource = Platform::resourceFind(type, name);
  if (!resource) return nullptr;
  return cRefPtr<cFileResource>(new cFileResource(resource->data, resource->size, 0));
}

cFileResource::cFileResource(const void* data, unsigned size, unsigned position) noexcept
    : cFileMemory(data, size, position) {}

cFileResource::~cFileResource() = default;

cRefPtr<cFile> cFileResource::clone() {
  return cRefPtr<cFile>(new cFileResource(data_, size_, position_));
}

}  // namespace Tarnwick::Util
