// kova play and kova record as a person runs them.
#include <gtest/gtest.h>

#include "pc/host/wav_file.h"
#include "support/run_kova.h"
#include "support/sound_files.h"
#include "support/temp_folder.h"

namespace kova {
namespace {

using test::Bytes;
using test::run_kova;

// Peak level of a written WAV between two times (seconds).
int peak(const WavData& w, double from, double to = 1e9) {
  float p = 0;
  std::size_t end = std::min(w.samples.size(), std::size_t(to * w.rate));
  for (std::size_t i = std::size_t(from * w.rate); i < end; ++i) p = std::max(p, std::abs(w.samples[i]));
  return int(p * 32768);
}

// A square wave of 8-bit samples, loud enough to see.
Bytes square(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = (i / 20) % 2 ? 0xE0 : 0x20;
  return b;
}

TEST(KovaPlay, WavWithALongNameIsHeardInTheOutput) {
  test::TempFolder dir;
  dir.write("A long tone name.wav", test::wav_file(11025, square(11025)));
  std::string out = (dir.path() / "out.wav").string();
  auto r = run_kova("play '" + (dir.path() / "A long tone name.wav").string() + "' -o '" + out + "' 2>&1");
  ASSERT_EQ(r.status, 0) << r.out;
  WavData w = read_wav_file(out);
  EXPECT_EQ(w.rate, 44100);
  EXPECT_GT(w.samples.size(), std::size_t(44100 * 0.99)) << "a second of sound";
  EXPECT_GT(peak(w, 0), 24000);
}

TEST(KovaPlay, VocAndRawFilesPlay) {
  test::TempFolder dir;
  dir.write("BEEP.VOC", test::voc_file({test::voc_sound(166, 0, square(5000))}));
  dir.write("BEEP.RAW", square(5000));
  for (std::string args : {"BEEP.VOC -o a.wav", "--raw --rate 11025 BEEP.RAW -o b.wav"}) {
    auto r = test::run_kova_in(dir.str(), "play " + args + " 2>&1");
    EXPECT_EQ(r.status, 0) << args << ": " << r.out;
  }
  EXPECT_GT(peak(read_wav_file((dir.path() / "a.wav").string()), 0), 24000);
  EXPECT_GT(peak(read_wav_file((dir.path() / "b.wav").string()), 0), 24000);
}

// The input starts with the recording, or with --from-power-on at the PC's
// power-on, so that the recording starts where the driver had found the card.
TEST(KovaRecord, RawFileHoldsTheInputsSamplesFromItsStart) {
  test::TempFolder dir;
  // 10000 Hz is a rate the DSP runs at exactly (time constant 156).
  Bytes input(40000);
  std::uint32_t x = 12345;
  for (auto& b : input) {
    x = x * 1103515245u + 12345u;
    b = std::uint8_t(x >> 24);
  }
  dir.write("in.wav", test::wav_file(10000, input));
  auto r = test::run_kova_in(dir.str(), "record 'take one.raw' --rate 10000 --seconds 1.5 --input in.wav 2>&1");
  ASSERT_EQ(r.status, 0) << r.out;
  Bytes got = dir.read("take one.raw");
  ASSERT_GT(got.size(), 14000u);
  ASSERT_LE(got.size(), 15000u);
  EXPECT_EQ(got, Bytes(input.begin(), input.begin() + long(got.size())));

  r = test::run_kova_in(dir.str(), "record late.raw --rate 10000 --seconds 1 --input in.wav --from-power-on 2>&1");
  ASSERT_EQ(r.status, 0) << r.out;
  Bytes late = dir.read("late.raw");
  ASSERT_GT(late.size(), 9000u);
  // The instants fall between the file's samples now: find where the
  // recording lies in the input by its closest match.
  std::size_t best = 0;
  long best_error = -1;
  for (std::size_t at = 0; at + 200 < input.size(); ++at) {
    long error = 0;
    for (std::size_t i = 0; i < 200; ++i) error += std::labs(long(late[i]) - long(input[at + i]));
    if (best_error < 0 || error < best_error) best = at, best_error = error;
  }
  EXPECT_GT(best, 3000u) << "the recording starts after the detection";
  EXPECT_LT(best, 30000u);
  EXPECT_EQ(test::run_kova_in(dir.str(), "record x.raw --rate 10000 2>/dev/null").status, 2);
  EXPECT_EQ(
      test::run_kova_in(dir.str(), "record x.raw --rate 10000 --seconds 1 --input nope.wav 2>/dev/null").status, 1);
}

}  // namespace
}  // namespace kova
