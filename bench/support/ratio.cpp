// Main of every benchmark program: runs the registered benchmarks, then
// prints "ratio R" as its last line: the summed time per iteration of the
// benchmarks whose names begin with "ours" divided by that of those that
// begin with "peer", unless the program chose other names (ratio.h), and
// before it the program's further ratio lines.
//
// Every case runs five times unless --benchmark_repetitions says otherwise
// (the table then shows the aggregates), and the ratio takes each case's
// median, so one noisy run does not decide
// it. Times are CPU times (a loaded machine stretches wall time), except
// for multi-threaded cases, where wall time is what the caller waits for.
// Colour is used only when the output is a terminal.
#include "bench/support/ratio.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

struct tRatio {
  std::string label, ours, peer;
};

std::vector<tRatio>& ratioLines() {
  static std::vector<tRatio> lines;
  return lines;
}

tRatio& ratioFinal() {
  static tRatio last{"", "ours", "peer"};
  return last;
}

class cRatioReporter : public benchmark::ConsoleReporter {
 public:
  using ConsoleReporter::ConsoleReporter;

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations == 0) continue;
      // Seconds per iteration.
      const double accumulated = run.threads > 1 ? run.real_accumulated_time : run.cpu_accumulated_time;
      const double t = accumulated / double(run.iterations);
      const std::string name = run.run_name.str();
      if (run.run_type == Run::RT_Iteration) samples_[name].push_back(t);
      else if (run.aggregate_name == "median") medians_[name] = t;
    }
  }

  // Our summed time over the peer's; 0 when there is no peer.
  double ratio(const tRatio& r) const {
    std::map<std::string, double> times = medians_;
    for (const auto& [name, runs] : samples_) times.emplace(name, middle(runs));
    double ours = 0, peer = 0;
    for (const auto& [name, t] : times) {
      if (name.rfind(r.ours, 0) == 0) ours += t;
      else if (name.rfind(r.peer, 0) == 0) peer += t;
    }
    return peer > 0 && ours > 0 ? ours / peer : 0;
  }

 private:
  static double middle(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    const size_t n = times.size();
    return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
  }
  std::map<std::string, std::vector<double>> samples_;
  std::map<std::string, double> medians_;
};

bool given(int argc, char** argv, const char* flag) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) return true;
  return false;
}

}  // namespace

namespace Tarnwick::Bench {

bool ratioLine(const std::string& label, const std::string& ours, const std::string& peer) {
  ratioLines().push_back({label, ours, peer});
  return true;
}

bool ratioLast(const std::string& ours, const std::string& peer) {
  ratioFinal() = {"", ours, peer};
  return true;
}

}  // namespace Tarnwick::Bench

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  char repetitions[] = "--benchmark_repetitions=5";
  char aggregates[] = "--benchmark_display_aggregates_only=true";
  if (!given(argc, argv, "--benchmark_repetitions")) {
    args.push_back(repetitions);
    if (!given(argc, argv, "--benchmark_display_aggregates_only")) args.push_back(aggregates);
  }
  // Colour on a terminal only, unless asked for either way.
  bool colour = isatty(STDOUT_FILENO) != 0;
  for (int i = 1; i < argc; ++i) {
    const char* v = argv[i];
    if (std::strncmp(v, "--benchmark_color=", 18) == 0) {
      v += 18;
      colour = std::strcmp(v, "true") == 0 || std::strcmp(v, "yes") == 0 || std::strcmp(v, "1") == 0 ||
               (std::strcmp(v, "auto") == 0 && isatty(STDOUT_FILENO));
    }
  }
  int count = int(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

  cRatioReporter reporter(colour ? benchmark::ConsoleReporter::OO_ColorTabular
                                 : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::cout.flush();
  for (const tRatio& line : ratioLines()) {
    const double r = reporter.ratio(line);
    if (r > 0) std::printf("%s: ratio %.3f\n", line.label.c_str(), r);
    else std::printf("%s: ratio n/a\n", line.label.c_str());
  }
  const double ratio = reporter.ratio(ratioFinal());
  if (ratio > 0) std::printf("ratio %.3f\n", ratio);
  else std::printf("ratio n/a\n");
  return 0;
}
