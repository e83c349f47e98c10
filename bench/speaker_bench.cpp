// The PC speaker's cost: a square-wave tone held for a minute (edges walked
// analytically, integrated by the bus, shaped by the cone filter), and a
// pulse-width-modulated sound through the driver (18643 interrupts a
// second, two edges a tick). Counters give virtual seconds per second.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"

#include <cmath>
#include <sstream>

#include "kvlib/kvlib.h"
#include "pc/pc.h"

namespace {
class NullSink : public kova::AudioSink {
 public:
  void write(const std::int16_t*, std::size_t) override {}
};
}  // namespace

static void BM_SpeakerToneMinute(benchmark::State& state) {
  const auto divisor = std::uint16_t(state.range(0));
  double virtual_seconds = 0;
  for (auto _ : state) {
    kova::Machine m;
    kova::Speaker speaker(m.pit(), m.audio());
    NullSink sink;
    m.audio().set_sink(&sink);
    m.out(0x43, 0xB6);
    m.out(0x42, std::uint8_t(divisor));
    m.out(0x42, std::uint8_t(divisor >> 8));
    m.out(0x61, 0x03);
    m.run_until(60 * kova::kTicksPerSecond);
    virtual_seconds += 60.0;
  }
  kova::bench::report_virtual_time(state, virtual_seconds);
}
// 3 kHz (edges), 440 Hz, and 60 kHz (closed-form per sample).
BENCHMARK(BM_SpeakerToneMinute)->Arg(398)->Arg(2711)->Arg(20)->Unit(benchmark::kMillisecond);

static void BM_SpeakerPwmPlayback(benchmark::State& state) {
  double virtual_seconds = 0;
  for (auto _ : state) {
    std::ostringstream console;
    kova::Pc pc({}, &console);
    kova::rtl::ProgramScope scope(pc.runtime());
    kova::Machine& m = pc.machine();
    NullSink sink;
    m.audio().set_sink(&sink);
    kova::kv_driver_start();
    // A 60000-sample 440 Hz tone at 18643 Hz behind a 44-byte WAV header.
    const kova::FarPtr image(0x3000, 0);
    const std::uint32_t n = 60000;
    const std::uint8_t header[44] = {'R', 'I', 'F', 'F', 0, 0, 0,   0,   'W', 'A',  'V',  'E',  'f', 'm',  't',
                                     ' ', 16,  0,   0,   0, 1, 0,   1,   0,   0xD3, 0x48, 0,    0,   0xD3, 0x48,
                                     0,   0,   1,   0,   8, 0, 'd', 'a', 't', 'a',  0x60, 0xEA, 0,   0};
    for (std::uint32_t i = 0; i < 44; ++i) m.memory().write8(image.linear() + i, header[i]);
    for (std::uint32_t i = 0; i < n; ++i)
      m.memory().write8(image.linear() + 44 + i,
                        std::uint8_t(128 + std::lround(90 * std::sin(2 * M_PI * 440.0 * i / 18643.0))));
    const kova::Ticks start = m.now();
    kova::kv_speaker_start_wav(image);
    while (kova::kv_speaker_busy()) m.run_until(m.now() + kova::ticks_from_ms(10));
    virtual_seconds += kova::seconds_from_ticks(m.now() - start);
    kova::kv_driver_shutdown();
  }
  kova::bench::report_virtual_time(state, virtual_seconds);
}
BENCHMARK(BM_SpeakerPwmPlayback)->Unit(benchmark::kMillisecond);
