// Main of every benchmark program: runs the registered benchmarks, then
// prints "ratio R", the summed time per iteration of the benchmarks whose
// names begin with "ours" divided by that of those beginning with "peer".
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

class cRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string name = run.benchmark_name();
      const double t = run.GetAdjustedRealTime();
      if (name.rfind("ours", 0) == 0) ours_ += t;
      else if (name.rfind("peer", 0) == 0) peer_ += t;
    }
  }
  double ours_ = 0, peer_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  cRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (reporter.peer_ > 0) std::printf("ratio %.3f\n", reporter.ours_ / reporter.peer_);
  else std::printf("ratio n/a\n");
  return 0;
}
