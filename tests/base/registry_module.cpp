// A module with its own object model and one type of its own.
#include "util/base/export.h"
#include "util/base/serializable.h"

using namespace Tarnwick::Util;

namespace {
class cProbe : public cSerializable {
  TW_SERIALIZABLE(cProbe)
};
}  // namespace
cSerializableDescription cProbe::description_(TW_PROBE_NAME, &cSerializable::description_,
                                              &createInstance<cProbe>);

// Whether this module's registry knows the full name.
TW_EXPORT bool probeFind(const char* fullName) {
  return cSerializableRegistry::instance().find(fullName) != nullptr;
}

// The address of this module's root description.
TW_EXPORT const void* probeRoot() { return &cSerializable::description_; }
