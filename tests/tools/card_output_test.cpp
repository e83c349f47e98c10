// What a listener hears from the sound card: its AC-coupled output holds no
// offset (the demonstration, a song on an FM instrument whose waveform has
// one) and passes a 1 kHz and a 20 Hz tone at their level, while
// --dc-coupled gives the plain sum of the card's sources.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <sstream>

#include "demo/demo.h"
#include "pc/host/wav_file.h"
#include "pc/pc.h"
#include "support/run_kova.h"
#include "support/sound_files.h"
#include "support/temp_folder.h"
#include "tests/driver/music_rig.h"
#include "tools/demo_run.h"
#include "tools/play_song.h"

using namespace kova;

namespace {

double mean(const std::vector<float>& s) { return std::accumulate(s.begin(), s.end(), 0.0) / double(s.size()); }

// The demonstration with its own files, heard to its end.
std::vector<float> demo_render(bool coupled) {
  tools::GeneratedAssets files;
  PcConfig config;
  config.dos_folder = files.folder();
  config.ac_coupled_output = coupled;
  std::ostringstream console;
  Pc pc(config, &console);
  MemoryAudioSink sink;
  pc.machine().audio().set_sink(&sink);
  EXPECT_EQ(pc.run(demo::demo_main), 0);
  pc.machine().audio().render_until(pc.machine().now());
  std::vector<float> out;
  for (std::int16_t v : sink.samples()) out.push_back(float(v) / 32768.0f);
  return out;
}

// A chord held five seconds on built-in instrument 29, whose waveforms sound
// with a large offset of their own, then released.
std::vector<float> song_render(bool coupled) {
  test::TempFolder dir;
  test::Track t;
  t.tempo(0, 500000).delta(0).raw({0xC0, 29});
  for (int note : {48, 55, 60, 64}) t.on(0, 0, note);
  t.off(960, 0, 48).off(0, 0, 55).off(0, 0, 60).off(0, 0, 64).end(96);
  dir.write("chord.mid", test::midi_file(0, 96, {t}));
  const std::string wav = (dir.path() / "chord.wav").string();
  tools::Args args = {(dir.path() / "chord.mid").string(), "-o", wav};
  if (!coupled) args.push_back("--dc-coupled");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(tools::play_song(args), 0);
  ::testing::internal::GetCapturedStdout();
  return read_wav_file(wav).samples;
}

TEST(CardOutput, DemoAndSongCarryNoOffset) {
  const double demo_coupled = mean(demo_render(true)), demo_plain = mean(demo_render(false));
  EXPECT_NEAR(demo_coupled, 0.0, 0.001);
  EXPECT_NEAR(demo_plain, -0.0179, 0.002);  // the sample mixer rounds each channel's share down
  const double song_coupled = mean(song_render(true)), song_plain = mean(song_render(false));
  EXPECT_NEAR(song_coupled, 0.0, 0.001);
  EXPECT_NEAR(song_plain, 0.063, 0.005);
}

// RMS level (dB of full scale) of one second of a WAV file from `from`
// seconds after its first sound.
double level_db(const WavData& w, double from) {
  std::size_t first = 0;
  while (first < w.samples.size() && w.samples[first] == 0.0f) ++first;
  const std::size_t begin = first + std::size_t(from * w.rate), end = begin + std::size_t(w.rate);
  EXPECT_LE(end, w.samples.size());
  double sum = 0;
  for (std::size_t i = begin; i < end && i < w.samples.size(); ++i) sum += double(w.samples[i]) * w.samples[i];
  return 10.0 * std::log10(sum / double(w.rate));
}

TEST(CardOutput, TonesFromTwentyHertzUpKeepTheirLevel) {
  test::TempFolder dir;
  for (double hz : {20.0, 1000.0}) {
    test::Bytes tone(22050 * 3);
    for (std::size_t i = 0; i < tone.size(); ++i)
      tone[i] = std::uint8_t(std::lround(128.0 + 100.0 * std::sin(2 * M_PI * hz * double(i) / 22050.0)));
    dir.write("TONE.WAV", test::wav_file(22050, tone));
    ASSERT_EQ(test::run_kova_in(dir.str(), "play TONE.WAV -o coupled.wav 2>&1").status, 0);
    ASSERT_EQ(test::run_kova_in(dir.str(), "play TONE.WAV --dc-coupled -o plain.wav 2>&1").status, 0);
    const double coupled = level_db(read_wav_file((dir.path() / "coupled.wav").string()), 1.0);
    const double plain = level_db(read_wav_file((dir.path() / "plain.wav").string()), 1.0);
    EXPECT_GT(plain, -6.0) << hz;
    EXPECT_NEAR(coupled, plain, 0.1) << hz << " Hz";
  }
}

}  // namespace
