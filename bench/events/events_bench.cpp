// Firing a named event with 1 and 8 listeners, against Boost.Signals2 with
// the same number of slots doing the same work.
#include <benchmark/benchmark.h>

#include <boost/signals2/signal.hpp>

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

void peerFire(benchmark::State& state) {
  boost::signals2::signal<void(const cContext*)> signal;
  for (int i = 0; i < state.range(0); ++i) signal.connect([](const cContext* c) { tWork::run(c); });
  cRefPtr<cContext> context(new cContext);
  for (auto _ : state) signal(context.get());
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(oursFire)->Name("ours/fire")->Arg(1)->Arg(8);
BENCHMARK(peerFire)->Name("peer/fire")->Arg(1)->Arg(8);
