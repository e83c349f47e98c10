// The whole demonstration rendered headless: virtual seconds per wall-clock
// second, with audio only and with one PNG frame a second. The generated
// files are made once, outside the timing.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>
#include "bench/bench_support.h"

#include <filesystem>
#include <sstream>

#include "tools/demo_run.h"

namespace {

void render(benchmark::State& state, int frames_every) {
  kova::tools::GeneratedAssets assets;
  auto out = std::filesystem::temp_directory_path() / ("kova-demo-bench-" + std::to_string(::getpid()));
  double virtual_seconds = 0;
  for (auto _ : state) {
    kova::tools::DemoRunOptions o;
    o.asset_dir = assets.folder();
    o.render_dir = out.string();
    o.frames_every = frames_every;
    std::ostringstream console;
    o.console = &console;
    o.summary = false;
    double seconds = 0;
    kova::tools::run_demo_headless(o, &seconds);
    virtual_seconds += seconds;
  }
  std::filesystem::remove_all(out);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  kova::bench::report_virtual_time(state, virtual_seconds);
  state.counters["peak_MiB"] = double(usage.ru_maxrss) / 1024.0;
}

void BM_DemoAudioOnly(benchmark::State& state) { render(state, 1 << 30); }
void BM_DemoWithPngEverySecond(benchmark::State& state) { render(state, 60); }

}  // namespace

BENCHMARK(BM_DemoAudioOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DemoWithPngEverySecond)->Unit(benchmark::kMillisecond)->UseRealTime();
