// `kova play` on a busy song: a minute of a format 1 file with eight parts
// (sixteenth-note lines, three-note chords, rhythm-mode drums, a program
// change every bar so voices reload) through the whole path: the timer
// interrupt at the song's tempo, the sequencer, every OPL2 register write
// with its 76 delay reads, the FM chip, the audio bus and the WAV file.
// `kova play` runs all of it on one thread (the synthesis inline), so the
// figure is what one core gives. The counter gives virtual seconds per
// second; the goal is 300 or more.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "assets/midi.h"
#include "tools/play_song.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using kova::assets::MidiTrack;

constexpr std::uint32_t kBar = 384;  // 96 ticks per quarter, 4/4

// One part: notes of `len` ticks, `voices` at a time, and (with `programs`)
// a program change at every bar.
MidiTrack part(int channel, int base, std::uint32_t len, int voices, int bars, bool programs) {
  MidiTrack t;
  for (int bar = 0; bar < bars; ++bar) {
    const std::uint32_t at = std::uint32_t(bar) * kBar;
    if (programs) t.program(at, channel, (bar * 7 + channel) % 128);
    for (std::uint32_t i = 0; i < kBar / len; ++i) {
      const int note = base + int(i * 5 + std::uint32_t(bar) * 3) % 12;
      for (int v = 0; v < voices; ++v) t.note(at + i * len, len - 2, channel, note + 4 * v, 96);
    }
  }
  return t;
}

Bytes busy_song() {
  const int bars = 30;  // 30 bars at 120 bpm: a minute
  MidiTrack conductor;
  conductor.tempo(0, 500000);
  conductor.controller(0, 0, 103, 1);  // rhythm mode: drums on channel 9
  std::vector<MidiTrack> tracks = {
      conductor,
      part(0, 60, 24, 1, bars, true),    // sixteenths
      part(1, 48, 48, 3, bars, true),    // eighth-note chords
      part(2, 36, 96, 1, bars, true),    // quarter bass
      part(3, 72, 24, 1, bars, false),   // sixteenths
      part(4, 55, 192, 2, bars, true),   // half-note pads
      part(9, 36, 24, 1, bars, false),   // drums: bass drum, hi-hat, snare ...
      part(12, 40, 48, 1, bars, false),  // snare on its own channel
  };
  return kova::assets::encode_midi_file(96, tracks, kBar * bars);
}

}  // namespace

static void BM_PlayBusySong(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "kova_song_bench";
  fs::create_directories(dir);
  const std::string song = (dir / "busy.mid").string();
  const std::string wav = (dir / "busy.wav").string();
  const Bytes file = busy_song();
  std::ofstream(song, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  double virtual_seconds = 0;
  for (auto _ : state) {
    std::ostringstream quiet;
    auto* saved = std::cout.rdbuf(quiet.rdbuf());
    const int status = kova::tools::play_song({song, "-o", wav});
    std::cout.rdbuf(saved);
    if (status != 0) {
      state.SkipWithError("kova play failed");
      break;
    }
    std::ifstream in(wav, std::ios::binary | std::ios::ate);
    virtual_seconds += double(std::int64_t(in.tellg()) - 44) / 2 / 44100;
  }
  kova::bench::report_virtual_time(state, virtual_seconds);
  fs::remove_all(dir);
}
BENCHMARK(BM_PlayBusySong)->Unit(benchmark::kMillisecond);
