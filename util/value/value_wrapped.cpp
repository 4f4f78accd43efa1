// The wrapped value types: listed in the type tree beside the plain and
// named values so stored type names stay known, though no value class of
// the engine answers with them, and none can be created by name.
#include "util/value/value.h"

namespace Tarnwick::Util {

namespace {

#define TW_VALUE_WRAPPED(id, name, ...)                                                              \
  cSerializableDescription wrapped##name("Wrap" #name, &cValue::description_, nullptr);              \
  cSerializableDescription namedWrapped##name("Wrap" #name, &cValueNamed::description_, nullptr);
TW_VALUE_TYPES(TW_VALUE_WRAPPED)
#undef TW_VALUE_WRAPPED

}  // namespace

}  // namespace Tarnwick::Util
