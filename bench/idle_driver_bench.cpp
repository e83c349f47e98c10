// The installed driver idling: virtual seconds simulated per wall-clock
// second with its 500 Hz timer interrupt running.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"

#include <sstream>

#include "kvlib/kvlib.h"
#include "pc/pc.h"

static void BM_IdleInstalledDriver(benchmark::State& state) {
  std::ostringstream console;
  kova::Pc pc({}, &console);
  kova::rtl::ProgramScope scope(pc.runtime());
  kova::kv_driver_start();
  kova::Machine& m = pc.machine();
  m.set_time_limit(kova::Scheduler::kNever);
  const kova::Ticks second = kova::kTicksPerSecond;
  double virtual_seconds = 0;
  for (auto _ : state) {
    m.run_until(m.now() + second);
    virtual_seconds += 1.0;
  }
  kova::bench::report_virtual_time(state, virtual_seconds);
  kova::kv_driver_shutdown();
}
BENCHMARK(BM_IdleInstalledDriver)->Unit(benchmark::kMillisecond);
