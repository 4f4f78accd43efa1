#include "util/base/refcount.h"

#include <mutex>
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

// Holds that put off the tracing of roots on this thread (cLoopsHold, and
// the tracing itself), and quiet spans that enter none (cLoopsQuiet).
thread_local int holds = 0;
thread_local int quiet = 0;
// The possible roots entered on this thread and not yet traced, each with a
// reference of the list's own; a plain pointer, as `later` is.
thread_local std::vector<cRefCount*>* roots = nullptr;

// Set by the stream layer, which can follow what objects hold; until then
// releases trace nothing. A plain function pointer: it stays valid for as
// long as the code of the module it lies in, which is as long as any object
// whose release could call it.
std::atomic<cRefCount::tLoopsCollector> collector{nullptr};
std::atomic<bool> collecting{true};

bool tracingPutOff() { return nesting != 0 || holds != 0; }

// Threads that trace none of their roots (cLoopsTracedElsewhere) hand them
// over here, each with its reference, for the next thread that traces its
// own. A plain pointer, as `roots` is; the mutex needs no destruction.
thread_local int elsewhere = 0;
std::mutex handedMutex;
std::vector<cRefCount*>* handed = nullptr;
std::atomic<bool> handedAny{false};

void handOver(cRefCount* object) {
  std::lock_guard<std::mutex> lock(handedMutex);
  if (!handed) handed = new std::vector<cRefCount*>;
  handed->push_back(object);
  handedAny.store(true, std::memory_order_release);
}

// Moves what other threads handed over into `batch`.
void handedTake(std::vector<cRefCount*>& batch) {
  if (!handedAny.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(handedMutex);
  handedAny.store(false, std::memory_order_relaxed);
  if (!handed) return;
  batch.insert(batch.end(), handed->begin(), handed->end());
  handed->clear();
}

// Whether this thread has roots to trace, its own or handed over.
bool rootsWaiting() { return !elsewhere && (roots || handedAny.load(std::memory_order_acquire)); }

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
  if (nesting == 0) {
    destroyPending();
    // What the cascade let go of and left held: loops it was the last
    // holder of from outside.
    if (holds == 0 && rootsWaiting()) rootsCollect();
  }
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

void cRefCount::rootPossible(const cRefCount* object) {
  if (quiet || !collecting.load(std::memory_order_relaxed) || !collector.load(std::memory_order_acquire)) return;
  // Once: a root waits for one trace, however often it is let go of.
  if (object->marks_.fetch_or(kMarkRoot, std::memory_order_relaxed) & kMarkRoot) return;
  object->addRef();
  if (elsewhere) {
    handOver(const_cast<cRefCount*>(object));
    return;
  }
  if (!roots) roots = new std::vector<cRefCount*>;
  roots->push_back(const_cast<cRefCount*>(object));
  if (!tracingPutOff()) rootsCollect();
}

void cRefCount::rootsCollect() {
  ++holds;
  for (;;) {
    std::vector<cRefCount*> batch;
    if (roots) batch.swap(*roots);
    handedTake(batch);
    if (batch.empty()) break;
    // From here a release may enter them again: the collector's reference
    // is all that the list held.
    for (cRefCount* root : batch) root->marks_.fetch_and(uint8_t(~kMarkRoot), std::memory_order_relaxed);
    collector.load(std::memory_order_acquire)(batch);
  }
  --holds;
  if (holds == 0 && roots) {
    delete roots;
    roots = nullptr;
  }
}

void cRefCount::loopsCollectorSet(tLoopsCollector c) { collector.store(c, std::memory_order_release); }
void cRefCount::loopsCollectSet(bool on) { collecting.store(on, std::memory_order_relaxed); }
bool cRefCount::loopsCollect() { return collecting.load(std::memory_order_relaxed); }

cLoopsHold::cLoopsHold() noexcept { ++holds; }

cLoopsHold::~cLoopsHold() {
  if (--holds == 0 && nesting == 0 && rootsWaiting()) cRefCount::rootsCollect();
}

cLoopsTracedElsewhere::cLoopsTracedElsewhere() noexcept { ++elsewhere; }
cLoopsTracedElsewhere::~cLoopsTracedElsewhere() { --elsewhere; }

cLoopsQuiet::cLoopsQuiet() noexcept { ++quiet; }
cLoopsQuiet::~cLoopsQuiet() { --quiet; }

}  // namespace Tarnwick::Util
