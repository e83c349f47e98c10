// The sample mixer with eight channels sounding: the mix engine alone
// (output bytes per second of one core), and the whole virtual PC playing
// the mix through DMA and the DSP (virtual seconds per wall-clock second).
#include <benchmark/benchmark.h>

#include <unistd.h>
#include "bench/bench_support.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/frame/driver.h"
#include "kvlib/kvlib.h"
#include "pc/pc.h"

namespace {

using kova::FarPtr;

// A looping 8-bit image with a 44-byte WAV header: positions 64 to
// `bytes` - 1 loop between a quarter and the end.
std::vector<std::uint8_t> looping_wav(std::uint16_t bytes, std::uint16_t rate, int seed) {
  std::vector<std::uint8_t> v(bytes);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = std::uint8_t((i * (3 + seed)) ^ (i >> 5));
  auto put16 = [&](std::size_t at, std::uint16_t w) {
    v[at] = std::uint8_t(w);
    v[at + 1] = std::uint8_t(w >> 8);
  };
  put16(18, 1);  // looping
  put16(24, rate);
  put16(40, std::uint16_t(bytes - 44));
  put16(42, 0);
  put16(44, std::uint16_t(bytes / 4));
  put16(46, std::uint16_t(bytes - 44));
  return v;
}

// A PC with the driver started, the DSP found, and eight channels
// sounding: four from conventional memory, four from the XMS block.
struct EightChannels {
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kova_poly_bench_" + std::to_string(::getpid()));
  std::ostringstream console;
  kova::Pc pc{config(folder), &console};
  kova::rtl::ProgramScope scope{pc.runtime()};

  static kova::PcConfig config(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    kova::PcConfig c;
    c.dos_folder = folder.string();
    return c;
  }
  ~EightChannels() { std::filesystem::remove_all(folder); }

  EightChannels() {
    kova::kv_driver_start();
    kova::kv_dsp_detect();
    kova::kv_xms_alloc(512);
    static const int pitches[8] = {57, 60, 64, 67, 45, 52, 69, 72};
    static const std::uint16_t rates[8] = {11025, 22050, 18181, 8000, 11025, 22050, 16000, 11025};
    kova::Memory& mem = pc.machine().memory();
    for (int c = 0; c < 8; ++c) {
      std::vector<std::uint8_t> image = looping_wav(40000, rates[c], c);
      FarPtr at(std::uint16_t(0x3000 + c * 0x1000), 0);
      mem.write_block(at.linear(), image.data(), image.size());
      if (c >= 4) {  // the same kind of image as an XMS asset
        std::string name = "SAMPLE0.WAV";
        name[6] = char('0' + c);
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        at = FarPtr(0, std::uint16_t(kova::kv_xms_load_asset(name.c_str())));
      }
      kova::kv_poly_sound_wav(at, c, pitches[c]);
      kova::kv_poly_volume(c, 40 + c);
    }
  }
  kova::driver::Driver& driver() { return kova::kv_linked_driver(); }
};

void BM_PolyMixEightChannels(benchmark::State& state) {
  EightChannels pc;
  kova::driver::Poly& poly = pc.driver().poly();
  std::uint8_t* out = pc.pc.machine().memory().ram_span(0x98000, 256);
  for (auto _ : state) {
    poly.mix_into(out, 256);  // a typical span
    benchmark::DoNotOptimize(out[0]);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * 256);
  kova::bench::report_virtual_time(state, double(state.iterations()) * 256 / 18181.0);  // the mixer's output rate
  state.counters["sounding"] = poly.channel(0).active + poly.channel(7).active;
}
BENCHMARK(BM_PolyMixEightChannels);

void BM_VirtualPcMixingEightChannels(benchmark::State& state) {
  EightChannels pc;
  kova::Machine& m = pc.pc.machine();
  m.set_time_limit(kova::Scheduler::kNever);
  kova::kv_poly_begin();
  double virtual_seconds = 0;
  for (auto _ : state) {
    m.run_until(m.now() + kova::kTicksPerSecond);
    virtual_seconds += 1.0;
  }
  kova::bench::report_virtual_time(state, virtual_seconds);
  state.counters["underruns"] = double(pc.pc.sound_blaster()->dsp().underruns());
  kova::kv_poly_end();
}
BENCHMARK(BM_VirtualPcMixingEightChannels)->Unit(benchmark::kMillisecond);

}  // namespace
