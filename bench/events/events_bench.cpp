// Firing a named event with 1 and 8 listeners, against Boost.Signals2 with
// the same number of slots doing the same work, both on one thread.
#include <benchmark/benchmark.h>

#include <boost/signals2/dummy_mutex.hpp>
#include <boost/signals2/signal.hpp>
#include <boost/signals2/signal_type.hpp>

#include "util/event/event.h"

using namespace Tarnwick::Util;

namespace {

// The work every listener does: count the call and read the context.
struct tWork {
  static void run(const cContext* context) {
    benchmark::DoNotOptimize(context);
    ++calls;
  }
  static inline uint64_t calls = 0;
};

class cCountAction : public cAction {
 public:
  void execute(cRefPtr<cContext>& context, cEvent*) override { tWork::run(context.get()); }
};

void oursFire(benchmark::State& state) {
  cEventNamed event("Bench", "Fire");
  for (int i = 0; i < state.range(0); ++i) {
    cRefPtr<cAction> action(new cCountAction);
    event.add(action, nullptr);
  }
  cRefPtr<cContext> context(new cContext);
  for (auto _ : state) event.fireNow(context);
  state.SetItemsProcessed(state.iterations());
}

// A signal used by one thread, in the form Boost's documentation gives for
// it: a dummy mutex, so that the comparison measures dispatch and not a lock
// (our events take none either).
using tSignal = boost::signals2::signal_type<void(const cContext*),
                                             boost::signals2::keywords::mutex_type<boost::signals2::dummy_mutex>>::type;

void peerFire(benchmark::State& state) {
  tSignal signal;
  for (int i = 0; i < state.range(0); ++i) signal.connect([](const cContext* c) { tWork::run(c); });
  cRefPtr<cContext> context(new cContext);
  for (auto _ : state) signal(context.get());
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(oursFire)->Name("ours/fire")->Arg(1)->Arg(8);
BENCHMARK(peerFire)->Name("peer/fire")->Arg(1)->Arg(8);
