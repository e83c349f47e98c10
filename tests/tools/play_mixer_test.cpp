// kova play --mixer: several image files sounded together through the
// sample mixer, what the rendered WAV holds, and what is refused.
#include <gtest/gtest.h>

#include <cmath>

#include "pc/host/wav_file.h"
#include "support/frequency_analysis.h"
#include "support/run_kova.h"
#include "support/sound_files.h"
#include "support/temp_folder.h"

using namespace kova;

namespace {

test::Bytes sine(double hz, int rate, std::size_t n) {
  test::Bytes b(n);
  for (std::size_t i = 0; i < n; ++i)
    b[i] = std::uint8_t(std::lround(128 + 80 * std::sin(2 * M_PI * hz * double(i) / rate)));
  return b;
}

// The rendered sound from `from` seconds after its first audible sample,
// `seconds` long, as 16-bit samples.
std::vector<std::int16_t> stretch(const WavData& w, double from, double seconds) {
  std::size_t start = 0;
  while (start < w.samples.size() && std::fabs(w.samples[start]) < 0.02f) ++start;
  std::vector<std::int16_t> s;
  const auto first = start + std::size_t(from * w.rate);
  for (std::size_t i = first; i < first + std::size_t(seconds * w.rate) && i < w.samples.size(); ++i)
    s.push_back(std::int16_t(std::lround(w.samples[i] * 32767.0f)));
  return s;
}

// Power near `hz` relative to the strongest bin of the stretch.
double share_at(const std::vector<std::int16_t>& s, int rate, double hz) {
  std::vector<double> power = test::power_spectrum(s);
  const double bin_hz = double(rate) / double(power.size() * 2);
  double peak = 0, here = 0;
  for (std::size_t i = 2; i < power.size(); ++i) {
    peak = std::max(peak, power[i]);
    if (std::fabs(double(i) * bin_hz - hz) < 3 * bin_hz) here = std::max(here, power[i]);
  }
  return here / peak;
}

TEST(KovaPlayMixer, SoundsTheFilesTogetherAtThePitchAndReleasesLoops) {
  test::TempFolder dir;
  // A: one second of 300 Hz recorded at 11025 Hz. B: 1000 Hz at 18181 Hz,
  // looping over whole periods between positions 1000 and 10000 (of 18225).
  dir.write("A.WAV", test::wav_file(11025, sine(300.0, 11025, 11025)));
  test::Bytes b = test::wav_file(18181, sine(18181.0 / 18.0, 18181, 18181));
  b[18] = 1;
  b[44] = std::uint8_t(1000 % 256), b[45] = std::uint8_t(1000 / 256);
  b[46] = std::uint8_t(10000 % 256), b[47] = std::uint8_t(10000 / 256);
  dir.write("B.WAV", b);

  auto r = test::run_kova("play --mixer A.WAV B.WAV --loop-seconds 1.5 -o out.wav 2>&1", "", dir.str());
  ASSERT_EQ(r.status, 0) << r.out;
  WavData w = read_wav_file(dir.str() + "/out.wav");
  ASSERT_EQ(w.rate, 44100);
  // Both at once, then B alone once A has ended.
  std::vector<std::int16_t> both = stretch(w, 0.2, 0.5), alone = stretch(w, 1.1, 0.25);
  EXPECT_GT(share_at(both, 44100, 300.0), 0.3);
  EXPECT_GT(share_at(both, 44100, 1010.0), 0.3);
  EXPECT_NEAR(test::dominant_frequency(alone, 44100), 1010.0, 6.0);
  EXPECT_LT(share_at(alone, 44100, 300.0), 0.01);
  // B loops until it is released 1.5 s after the start, then plays on to
  // its end: at most 18225 - 1000 positions more.
  std::vector<std::int16_t> rest = stretch(w, 1.3, 10.0);
  const double tail = double(rest.size()) / 44100.0;
  EXPECT_GT(tail, 0.2);
  EXPECT_LT(tail, 0.2 + 1.0 + 0.5);

  // One file alone at pitch 69: an octave up, half as long.
  r = test::run_kova("play --mixer A.WAV --pitch 69 -o out.wav 2>&1", "", dir.str());
  ASSERT_EQ(r.status, 0) << r.out;
  w = read_wav_file(dir.str() + "/out.wav");
  EXPECT_NEAR(test::dominant_frequency(stretch(w, 0.1, 0.3), 44100), 599.0, 4.0);
}

}  // namespace
