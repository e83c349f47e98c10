// A VOC file streamed from disk through the whole path: DOS reads in the
// timer's background work, the driver's ring refills, the DMA controller,
// the DSP and the audio bus rendering at 44100 Hz. Virtual seconds of sound
// per wall-clock second.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kvlib/kvlib.h"
#include "pc/pc.h"

namespace {

namespace fs = std::filesystem;

class NullSink : public kova::AudioSink {
 public:
  void write(const std::int16_t*, std::size_t count) override { samples += count; }
  std::size_t samples = 0;
};

// Ten seconds of 22050 Hz 8-bit sound in one VOC block.
fs::path write_voc(const fs::path& dir) {
  const std::uint32_t n = 220500;
  std::string body(n + 2, '\0');
  body[0] = char(211);  // time constant of 22050 Hz
  for (std::uint32_t i = 0; i < n; ++i) body[i + 2] = char(128 + ((i * 13) % 97) - 48);
  std::ofstream f(dir / "BENCH.VOC", std::ios::binary);
  f << "Creative Voice File\x1A";
  const unsigned char rest[6] = {26, 0, 0x0A, 0x01, 0x29, 0x11};
  f.write(reinterpret_cast<const char*>(rest), 6);
  const unsigned char head[4] = {1, std::uint8_t(body.size()), std::uint8_t(body.size() >> 8),
                                 std::uint8_t(body.size() >> 16)};
  f.write(reinterpret_cast<const char*>(head), 4);
  f << body << '\0';
  return dir / "BENCH.VOC";
}

}  // namespace

static void BM_StreamVocFromDisk(benchmark::State& state) {
  std::string tmpl = (fs::temp_directory_path() / "kova-bench-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  fs::path dir = tmpl;
  write_voc(dir);
  double virtual_seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::ostringstream console;
    kova::PcConfig config;
    config.dos_folder = dir.string();
    kova::Pc pc(config, &console);
    NullSink sink;
    kova::Machine& m = pc.machine();
    m.audio().set_sink(&sink);
    kova::rtl::ProgramScope scope(pc.runtime());
    kova::kv_driver_start();
    kova::kv_dsp_detect();
    state.ResumeTiming();
    kova::Ticks start = m.now();
    kova::kv_voc_stream_file("BENCH.VOC");
    kova::kv_voice_autopoll(1);
    while (kova::kv_voice_busy()) m.run_until(m.now() + kova::ticks_from_ms(20));
    virtual_seconds += kova::seconds_from_ticks(m.now() - start);
    state.PauseTiming();
    kova::kv_driver_shutdown();
    state.ResumeTiming();
  }
  kova::bench::report_virtual_time(state, virtual_seconds);
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_StreamVocFromDisk)->Unit(benchmark::kMillisecond);
