// kova play and kova record as a person runs them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "pc/host/wav_file.h"
#include "support/run_kova.h"
#include "support/sound_images.h"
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
  dir.write("A long tone name.wav", test::wav_image(11025, square(11025)));
  std::string out = (dir.path() / "out.wav").string();
  auto r = run_kova("play '" + (dir.path() / "A long tone name.wav").string() + "' -o '" + out + "' 2>&1");
  ASSERT_EQ(r.status, 0) << r.out;
  WavData w = read_wav_file(out);
  EXPECT_EQ(w.rate, 44100);
  EXPECT_GT(w.samples.size(), std::size_t(44100 * 1.5)) << "detection, then a second of sound";
  EXPECT_EQ(peak(w, 0, 0.5), 0) << "silence while the driver finds the card";
  EXPECT_GT(peak(w, 0.5), 24000);
}

TEST(KovaPlay, VocAndRawFilesPlay) {
  test::TempFolder dir;
  dir.write("BEEP.VOC", test::voc_file({test::voc_sound(166, 0, square(5000))}));
  dir.write("BEEP.RAW", square(5000));
  for (std::string args : {"BEEP.VOC -o a.wav", "--raw --rate 11025 BEEP.RAW -o b.wav"}) {
    auto r = test::run_kova_in(dir.str(), "play " + args + " 2>&1");
    EXPECT_EQ(r.status, 0) << args << ": " << r.out;
  }
  EXPECT_GT(peak(read_wav_file((dir.path() / "a.wav").string()), 0.5), 24000);
  EXPECT_GT(peak(read_wav_file((dir.path() / "b.wav").string()), 0.5), 24000);
}

// Hides the display from the commands this test runs, so that no live
// output is tried.
struct NoDisplay {
  NoDisplay() {
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
      if (const char* s = std::getenv(v)) saved.emplace_back(v, s);
      ::unsetenv(v);
    }
  }
  ~NoDisplay() {
    for (const auto& [k, v] : saved) ::setenv(k.c_str(), v.c_str(), 1);
  }
  std::vector<std::pair<std::string, std::string>> saved;
};

TEST(KovaPlay, ErrorsAreClear) {
  NoDisplay no_display;
  test::TempFolder dir;
  dir.write("TEXT.WAV", std::string("not a sound at all"));
  struct Case {
    std::string args;
    int status;
    std::string says;
  };
  const Case cases[] = {
      {"TEXT.WAV", 2, "-o"},
      {"MISSING.WAV -o x.wav", 1, "no such file"},
      {"TEXT.WAV -o x.wav", 1, "neither a VOC nor a WAV"},
      {"--raw TEXT.WAV -o x.wav", 2, "--rate"},
      {"--raw --rate 8000 --pack 4 TEXT.WAV -o x.wav", 2, "--pack"},
      {"TEXT.WAV --no-sound-card -o x.wav", 1, "neither"},
  };
  for (const Case& c : cases) {
    auto r = test::run_kova_in(dir.str(), "play " + c.args + " 2>&1");
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << ": " << r.out;
  }
  dir.write("GOOD.WAV", test::wav_image(11025, square(100)));
  auto r = test::run_kova_in(dir.str(), "play GOOD.WAV --no-sound-card -o x.wav 2>&1");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("no Sound Blaster"), std::string::npos) << r.out;
}

TEST(KovaRecord, RawFileHoldsTheInputsSamplesAfterTheStartUpOffset) {
  test::TempFolder dir;
  // 10000 Hz is a rate the DSP runs at exactly (time constant 156).
  Bytes input(40000);
  std::uint32_t x = 12345;
  for (auto& b : input) {
    x = x * 1103515245u + 12345u;
    b = std::uint8_t(x >> 24);
  }
  dir.write("in.wav", test::wav_image(10000, input));
  auto r = test::run_kova_in(dir.str(), "record 'take one.raw' --rate 10000 --seconds 1.5 --input in.wav 2>&1");
  ASSERT_EQ(r.status, 0) << r.out;
  Bytes got = dir.read("take one.raw");
  ASSERT_GT(got.size(), 14000u);
  ASSERT_LE(got.size(), 15000u);
  auto at = std::search(input.begin(), input.end(), got.begin(), got.begin() + 32);
  ASSERT_NE(at, input.end());
  std::size_t offset = std::size_t(at - input.begin());
  EXPECT_GT(offset, 3000u) << "the recording starts after the detection";
  EXPECT_EQ(got, Bytes(at, at + long(got.size())));
  EXPECT_EQ(test::run_kova_in(dir.str(), "record x.raw --rate 10000 2>/dev/null").status, 2);
  EXPECT_EQ(test::run_kova_in(dir.str(), "record x.raw --rate 10000 --seconds 1 --input nope.wav 2>/dev/null").status, 1);
}

}  // namespace
}  // namespace kova
