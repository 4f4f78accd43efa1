#include "util/base/refcount.h"

#include <vector>

namespace Tarnwick::Util {

namespace {

// Destructions nested in one another on this thread: a hundred or so take a
// small part of any thread's stack.
constexpr int kNestingMax = 128;
thread_local int nesting = 0;
// What went past that nesting, destroyed by the outermost destruction. A
// plain pointer, so that nothing of it outlives the module that made it.
thread_local std::vector<cRefCount*>* later = nullptr;

}  // namespace

void cRefCount::destroyLast(cRefCount* object) {
  if (nesting >= kNestingMax) {
    if (!later) later = new std::vector<cRefCount*>;
    later->push_back(object);
    return;
  }
  ++nesting;
  object->destroy();
  --nesting;
  if (nesting == 0) destroyPending();
}

void cRefCount::destroyPending() {
  if (!later) return;
  // Each is destroyed one level down from here, and what it lets go of
  // cascades as far again, or is put off to this same list.
  ++nesting;
  while (!later->empty()) {
    cRefCount* next = later->back();
    later->pop_back();
    next->destroy();
  }
  --nesting;
  if (nesting != 0) return;
  delete later;
  later = nullptr;
}

}  // namespace Tarnwick::Util
