#pragma once
// What every benchmark reports, so that the closing table (bench/main.cpp)
// can put each figure beside real time: how much virtual time, the PC's or
// the audio's, its runs covered. A drawing benchmark counts each draw as one
// displayed frame (1/60 s). The table works out time per run, virtual
// seconds per run and their ratio ("x real time": above 1 runs faster than
// the real thing).
#include <benchmark/benchmark.h>

namespace kova::bench {

inline constexpr double kFrameSeconds = 1.0 / 60.0;

// `virtual_seconds`: the virtual time of all the benchmark's runs together.
inline void report_virtual_time(benchmark::State& state, double virtual_seconds) {
  state.counters["virtual_s"] = benchmark::Counter(virtual_seconds, benchmark::Counter::kAvgIterations);
  state.counters["x_realtime"] = benchmark::Counter(virtual_seconds, benchmark::Counter::kIsRate);
}

}  // namespace kova::bench
