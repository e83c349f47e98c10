// The graphics library's drawing speed on the virtual PC (goal: at least 50
// million image pixels per second) and the cost of handing a displayed
// frame to a sink (goal: under 0.2 ms).
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"

#include <sstream>

#include "modex/modex.h"
#include "pc/pc.h"

namespace {

using namespace kova;

struct ModeX {
  std::ostringstream console;
  Pc pc{{}, &console};
  rtl::ProgramScope scope{pc.runtime()};
  ModeX() {
    pc.machine().set_time_limit(Scheduler::kNever);
    mx_init(0, 0);
  }
  // A w x h image with a transparent pixel in every eight, as a sprite has.
  FarPtr image(int w, int h) {
    FarPtr at(0x3000, 0);
    Memory& mem = pc.machine().memory();
    mem.write16(at, std::uint16_t(w));
    mem.write16(at + 2, std::uint16_t(h));
    for (int i = 0; i < w * h; ++i) mem.write8(at + std::uint16_t(4 + i), std::uint8_t(i % 8 ? 1 + i % 200 : 0));
    return at;
  }
};

void BM_DrawImage(benchmark::State& state) {
  ModeX x;
  const int w = int(state.range(0)), h = int(state.range(1));
  FarPtr img = x.image(w, h);
  for (auto _ : state) mx_draw_image(0, 10, img, 0);
  state.counters["pixels_per_s"] = benchmark::Counter(double(w) * h, benchmark::Counter::kIsIterationInvariantRate);
  kova::bench::report_virtual_time(state, double(state.iterations()) * kova::bench::kFrameSeconds);
}
BENCHMARK(BM_DrawImage)->Args({320, 100})->Args({32, 32})->Args({60, 40});

void BM_FillRect(benchmark::State& state) {
  ModeX x;
  for (auto _ : state) mx_fill_rect(0, 0, 319, 239, 7);
  state.counters["pixels_per_s"] = benchmark::Counter(320.0 * 240, benchmark::Counter::kIsIterationInvariantRate);
  kova::bench::report_virtual_time(state, double(state.iterations()) * kova::bench::kFrameSeconds);
}
BENCHMARK(BM_FillRect);

class DiscardingSink : public FrameSink {
 public:
  bool wants(std::uint64_t) override { return true; }
  void frame(const VideoFrame& f) override { benchmark::DoNotOptimize(f.rgb[f.width * f.height]); }
};

// One frame period of the idle machine in Mode X, with and without a sink
// that takes every frame: the difference is the hand-off.
void frame_periods(benchmark::State& state, bool with_sink) {
  ModeX x;
  DiscardingSink sink;
  if (with_sink) x.pc.vga().add_frame_sink(&sink);
  Machine& m = x.pc.machine();
  std::uint64_t frames = x.pc.vga().frames();
  const Ticks start = m.now();
  for (auto _ : state) {
    ++frames;
    while (x.pc.vga().frames() < frames) m.run_until(m.scheduler().next_event());
  }
  state.counters["frames_per_s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
  kova::bench::report_virtual_time(state, seconds_from_ticks(m.now() - start));
}
void BM_FramePeriodNoSink(benchmark::State& state) { frame_periods(state, false); }
void BM_FramePeriodWithHandOff(benchmark::State& state) { frame_periods(state, true); }
BENCHMARK(BM_FramePeriodNoSink)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FramePeriodWithHandOff)->Unit(benchmark::kMicrosecond);

// The demo's frame in outline: clear the text band, the logo, a band of
// text, the clouds, four balls, then the retrace-synchronised flip.
void BM_DemoLikeFrame(benchmark::State& state) {
  ModeX x;
  FarPtr clouds = x.image(320, 100);
  Memory& mem = x.pc.machine().memory();
  FarPtr font(0x5000, 0);  // 128 x 80 sheet of 8 x 10 cells, a third ink
  mem.write16(font, 128);
  mem.write16(font + 2, 80);
  for (int i = 0; i < 128 * 80; ++i) mem.write8(font + std::uint16_t(4 + i), std::uint8_t(i % 3 == 0));
  int page = 0;
  for (auto _ : state) {
    mx_set_draw_page(page);
    mx_fill_rect(0, 190, 260, 239, 0);
    for (int line = 0; line < 5; ++line)
      for (int j = 0; j < 32; ++j) mx_draw_char(8 * j, 190 + 10 * line, 65 + j % 26, 100, font);
    mx_draw_image(0, 0, clouds, 0);
    mx_show_page(page);
    page = 1 - page;
  }
  state.counters["frames_per_s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
  kova::bench::report_virtual_time(state, double(state.iterations()) * kova::bench::kFrameSeconds);
}
BENCHMARK(BM_DemoLikeFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
