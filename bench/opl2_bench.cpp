// The YM3812 core rendering at its native rate, in the compiled form the
// processor runs best, in the AVX2 one and in the portable one. The goals: at most 0.8 ms of
// CPU per second of audio with all nine channels sounding (1250 x real time)
// and at most 1 ms in rhythm mode.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"

#include <array>
#include <cstdint>
#include <vector>

#include "pc/devices/opl2/opl2_chip.h"
#include "pc/pc.h"

namespace {

using kova::opl2::Chip;
constexpr int kRate = kova::opl2::kSampleRateHz;

// Instruments in register order: 20 mod, 20 car, 40 mod, 40 car, 60, 60, 80,
// 80, E0, E0, C0 (a few General MIDI-like sounds, with feedback).
constexpr std::uint8_t kInstruments[5][11] = {
    {0x01, 0x01, 0x4F, 0x12, 0xF1, 0xD3, 0x50, 0x7C, 0x00, 0x00, 0x06},
    {0x32, 0x01, 0x92, 0x8F, 0xFF, 0xFF, 0x11, 0x13, 0x00, 0x00, 0x0A},
    {0x31, 0x21, 0x16, 0x14, 0x73, 0x80, 0x8E, 0x9E, 0x00, 0x00, 0x0E},
    {0x11, 0xE4, 0x03, 0x52, 0x82, 0xF0, 0x97, 0xF2, 0x01, 0x02, 0x08},
    {0x24, 0x31, 0x54, 0x10, 0x55, 0x50, 0xFD, 0x2D, 0x00, 0x03, 0x0E},
};
constexpr int kModulator[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
constexpr int kFnum[12] = {363, 385, 408, 432, 458, 485, 514, 544, 577, 611, 647, 686};

void load(Chip& chip, int voice, const std::uint8_t* in) {
  int m = kModulator[voice], c = m + 3;
  const int regs[11] = {0x20 + m, 0x20 + c, 0x40 + m, 0x40 + c, 0x60 + m,    0x60 + c,
                        0x80 + m, 0x80 + c, 0xE0 + m, 0xE0 + c, 0xC0 + voice};
  for (int i = 0; i < 11; ++i) chip.write(regs[i], in[i]);
}

// One second of a busy song: every voice retriggered eight times a second
// (key-off, 2 ms of release, key-on with the next note), rendered in pieces
// of `piece` samples (10 ms, as the audio bus asks for them, unless given).
void play_second(Chip& chip, int& note, std::vector<std::int16_t>& buf, int voices, int piece = kRate / 100) {
  const int eighth = kRate / 8;
  for (int part = 0; part < 8; ++part) {
    for (int v = 0; v < voices; ++v) chip.write(0xB0 + v, chip.registers().raw(0xB0 + v) & 0x1F);
    chip.generate(buf.data(), 100);
    for (int v = 0; v < voices; ++v) {
      int n = (note + 5 * v) % 60;
      int f = kFnum[n % 12], block = 2 + n / 12;
      chip.write(0xA0 + v, std::uint8_t(f));
      chip.write(0xB0 + v, std::uint8_t(0x20 | (block << 2) | (f >> 8)));
    }
    ++note;
    for (int done = 100; done < eighth;) {
      int len = std::min(eighth - done, piece);
      chip.generate(buf.data(), std::size_t(len));
      benchmark::DoNotOptimize(buf.data());
      done += len;
    }
  }
}

// Audio seconds rendered per CPU second, and samples per second.
void report(benchmark::State& state, double seconds) {
  state.SetItemsProcessed(std::int64_t(seconds * kRate));
  kova::bench::report_virtual_time(state, seconds);
}

// Every voice loaded with an instrument, in melodic or rhythm mode.
void busy_song(benchmark::State& state, bool rhythm, kova::opl2::RenderPath path, int piece = kRate / 100) {
  const kova::opl2::RenderPath was = kova::opl2::render_path();
  if (!kova::opl2::set_render_path(path)) {
    state.SkipWithError("this processor cannot run that form of the renderer");
    return;
  }
  Chip chip;
  chip.write(0x01, 0x20);
  chip.write(0xBD, 0xC0);  // deep tremolo and vibrato
  for (int v = 0; v < 9; ++v) load(chip, v, kInstruments[v % 5]);
  std::vector<std::int16_t> buf(kRate);
  int note = 0;
  double seconds = 0;
  for (auto _ : state) {
    if (rhythm) {  // all five drums struck once a second
      chip.write(0xBD, 0xE0);
      chip.generate(buf.data(), 10);
      chip.write(0xBD, 0xFF);
    }
    play_second(chip, note, buf, rhythm ? 6 : 9, piece);
    seconds += 1.0;
  }
  report(state, seconds);
  kova::opl2::set_render_path(was);
}

void BM_Opl2NineChannels(benchmark::State& state, kova::opl2::RenderPath path) { busy_song(state, false, path); }
BENCHMARK_CAPTURE(BM_Opl2NineChannels, fastest, kova::opl2::render_path())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Opl2NineChannels, avx2, kova::opl2::RenderPath::avx2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Opl2NineChannels, portable, kova::opl2::RenderPath::portable)->Unit(benchmark::kMillisecond);

void BM_Opl2RhythmMode(benchmark::State& state, kova::opl2::RenderPath path) { busy_song(state, true, path); }
BENCHMARK_CAPTURE(BM_Opl2RhythmMode, fastest, kova::opl2::render_path())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Opl2RhythmMode, avx2, kova::opl2::RenderPath::avx2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Opl2RhythmMode, portable, kova::opl2::RenderPath::portable)->Unit(benchmark::kMillisecond);

// The rhythm-mode song rendered in short pieces, as a driver's register
// writes a few samples apart cut the chip's work: what each block costs
// whatever its length.
void BM_Opl2ShortPieces(benchmark::State& state) {
  busy_song(state, true, kova::opl2::render_path(), int(state.range(0)));
}
BENCHMARK(BM_Opl2ShortPieces)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_Opl2Silent(benchmark::State& state) {
  Chip chip;
  chip.write(0x01, 0x20);
  std::vector<std::int16_t> buf(kRate / 100);
  double seconds = 0;
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) chip.generate(buf.data(), buf.size());
    benchmark::DoNotOptimize(buf.data());
    seconds += 1.0;
  }
  report(state, seconds);
}
BENCHMARK(BM_Opl2Silent)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The chip inside the virtual PC: register writes through the ports (with
// the delays a driver uses) and every sample handed to the audio bus.
void BM_Opl2OnTheMachine(benchmark::State& state) {
  kova::Pc pc;
  kova::Machine& m = pc.machine();
  m.set_time_limit(kova::Scheduler::kNever);
  auto put = [&m](int reg, int v) {
    m.out(0x388, std::uint8_t(reg));
    for (int i = 0; i < 6; ++i) m.in(0x388);
    m.out(0x389, std::uint8_t(v));
    for (int i = 0; i < 70; ++i) m.in(0x389);
  };
  put(0x01, 0x20);
  put(0xBD, 0xC0);
  for (int v = 0; v < 9; ++v) {
    int mo = kModulator[v], c = mo + 3;
    const std::uint8_t* in = kInstruments[v % 5];
    const int regs[11] = {0x20 + mo, 0x20 + c, 0x40 + mo, 0x40 + c, 0x60 + mo, 0x60 + c,
                          0x80 + mo, 0x80 + c, 0xE0 + mo, 0xE0 + c, 0xC0 + v};
    for (int i = 0; i < 11; ++i) put(regs[i], in[i]);
  }
  int note = 0;
  double seconds = 0;
  for (auto _ : state) {
    for (int part = 0; part < 8; ++part) {
      for (int v = 0; v < 9; ++v) {
        int n = (note + 5 * v) % 60;
        int f = kFnum[n % 12], block = 2 + n / 12;
        put(0xB0 + v, 0);
        put(0xA0 + v, f & 0xFF);
        put(0xB0 + v, 0x20 | (block << 2) | (f >> 8));
      }
      ++note;
      m.run_until(m.now() + kova::kTicksPerSecond / 8);
    }
    seconds += 1.0;
  }
  report(state, seconds);
}
BENCHMARK(BM_Opl2OnTheMachine)->Unit(benchmark::kMillisecond);

}  // namespace
