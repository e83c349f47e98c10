// kova_bench: Google Benchmark's usual report, then one table of every
// figure with its ratio to real time, for comparing machines. With
// --benchmark_repetitions the table keeps each figure's fastest run (the
// quietest the machine was).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

struct Figure {
  std::string name;
  double seconds_per_run = 0;  // the time the benchmark measures (CPU, or wall where it says so)
  double virtual_per_run = 0;
  double peak_mib = -1;
};

class TableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      const auto virtual_s = run.counters.find("virtual_s");
      const auto ratio = run.counters.find("x_realtime");
      if (virtual_s == run.counters.end() || ratio == run.counters.end() || ratio->second.value <= 0) continue;
      Figure f;
      f.name = run.benchmark_name();
      f.virtual_per_run = virtual_s->second.value;
      f.seconds_per_run = f.virtual_per_run / ratio->second.value;
      if (auto peak = run.counters.find("peak_MiB"); peak != run.counters.end()) f.peak_mib = peak->second.value;
      auto [at, fresh] = best_.try_emplace(f.name, f);
      if (fresh) order_.push_back(f.name);
      else if (f.seconds_per_run < at->second.seconds_per_run) at->second = f;
    }
  }

  void print() const {
    if (order_.empty()) return;
    std::printf("\n%-52s %12s %12s %12s %14s %9s\n", "figure", "per run", "virtual s", "x real time",
                "ms per virt. s", "peak MiB");
    for (const std::string& name : order_) {
      const Figure& f = best_.at(name);
      char peak[32] = "";
      if (f.peak_mib >= 0) std::snprintf(peak, sizeof peak, "%.1f", f.peak_mib);
      std::printf("%-52s %9.3f ms %12.4f %12.1f %14.4f %9s\n", f.name.c_str(), f.seconds_per_run * 1e3,
                  f.virtual_per_run, f.virtual_per_run / f.seconds_per_run,
                  1e3 * f.seconds_per_run / f.virtual_per_run, peak);
    }
  }

 private:
  std::map<std::string, Figure> best_;
  std::vector<std::string> order_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print();
  benchmark::Shutdown();
  return 0;
}
