/*
 * Defines the root-event getters through one macro: each asks the global index first and falls
 * back to a function-local static event.
 */
#include "scene/core/event_roots.h"

#include "util/event/event.h"
#include "util/system/process_pointers.h"

namespace Tarnwick::Scene {

using namespace Util;

namespace {

// Null both when there is no index and when the name is not in it; the getters treat the two
// alike.
cEvent* registered(const char* name) {
  cGlobalIndex<cEvent>* index = cGlobalIndex<cEvent>::instance();
  return index ? index->find(name) : nullptr;
}

}  // namespace

// The index is asked on every call; the static is built only once a lookup fails.
#define TW_ROOT_EVENT(function, name)                           \
  cEvent* function() {                                          \
    if (cEvent* event = registered(name)) return event;         \
    static cEventNamed event(name);                             \
    return &event;                                              \
  }                                                             \
  namespace {                                                   \
  [[maybe_unused]] cEvent* const function##AtLoad = function(); \
  }
TW_ROOT_EVENT(buttonRootEvent, "Button")
TW_ROOT_EVENT(collisionRootEvent, "CollisionRoot")
TW_ROOT_EVENT(dragRootEvent, "DragRoot")
TW_ROOT_EVENT(instanceBlockRootEvent, "InstanceBlockRoot")
TW_ROOT_EVENT(pickRootEvent, "PickRoot")
#undef TW_ROOT_EVENT

}  // namespace Tarnwick::Scene
