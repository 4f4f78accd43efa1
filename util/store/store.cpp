/*
 * Holds the out-of-line definition of the abstract store's destructor.
 */
#include "util/store/store.h"

namespace Tarnwick::Util {

cStore::~cStore() = default;

}  // namespace Tarnwick::Util
