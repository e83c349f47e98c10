// The examples, built against the installed package by install_check.sh, run
// on files made here, and what they wrote is checked as a listener or viewer
// would: the length and pitch of the sound, the colours of the frames. The
// guide's first program has run there already; its outputs are checked too.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/music_rig.h"
#include "pc/host/png_image.h"
#include "pc/host/wav_file.h"
#include "support/frequency_analysis.h"
#include "support/sound_files.h"

namespace kova::test {
namespace {

namespace fs = std::filesystem;

const fs::path kWork = KOVA_INSTALLED_WORK;

class InstalledExamples : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kWork / "examples" / "play_wav"))
      GTEST_SKIP() << "the examples are built by the InstalledPackage test (ctest runs it first)";
    folder_ = kWork / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }

  // Runs an example with arguments in the test's folder; its stdout and status.
  std::pair<int, std::string> run(const std::string& example, const std::string& args) {
    const std::string cmd =
        "cd '" + folder_.string() + "' && '" + (kWork / "examples" / example).string() + "' " + args;
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return {-1, out};
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    const int status = pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
  }

  void write(const std::string& name, const Bytes& bytes) {
    FILE* f = std::fopen((folder_ / name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  fs::path folder_;
};

// An 8-bit unsigned mono WAV image of a sine at `hz`.
Bytes tone_wav(double hz, double seconds, int rate) {
  Bytes samples(std::size_t(seconds * rate));
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = std::uint8_t(128 + std::lround(100 * std::sin(2 * M_PI * hz * double(i) / rate)));
  return wav_file(std::uint32_t(rate), samples);
}

// A 6-bit DAC level as the frame's 8-bit colour.
int dac8(int level) { return (level << 2) | (level >> 4); }

// The rate the card really plays `rate` at: its time constant keeps 1 us steps.
double card_rate(int rate) {
  const int period_us = 1'000'000 / rate;
  return 1e6 / period_us;
}

std::vector<std::int16_t> pcm16(const WavData& w) {
  std::vector<std::int16_t> s(w.samples.size());
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = std::int16_t(std::lround(w.samples[i] * 32767.0f));
  return s;
}

// The first sample louder than a quiet hiss.
std::size_t onset(const std::vector<std::int16_t>& s) {
  for (std::size_t i = 0; i < s.size(); ++i)
    if (std::abs(int(s[i])) > 1000) return i;
  return s.size();
}

// Samples [from, from + seconds) of a 44100 Hz stream.
std::vector<std::int16_t> window(const std::vector<std::int16_t>& s, std::size_t from, double seconds) {
  const std::size_t end = std::min(s.size(), from + std::size_t(seconds * 44100));
  return from < end ? std::vector<std::int16_t>(s.begin() + std::ptrdiff_t(from), s.begin() + std::ptrdiff_t(end))
                    : std::vector<std::int16_t>{};
}

// Power at `hz` (the strongest bin within 4 Hz) over the median bin's power.
double prominence(const std::vector<std::int16_t>& s, double hz) {
  std::vector<double> power = power_spectrum(s);
  const double bin_hz = 44100.0 / double(power.size() * 2);
  double peak = 0;
  for (std::size_t i = std::size_t((hz - 4) / bin_hz); i <= std::size_t((hz + 4) / bin_hz) && i < power.size(); ++i)
    peak = std::max(peak, power[i]);
  std::nth_element(power.begin(), power.begin() + std::ptrdiff_t(power.size() / 2), power.end());
  return peak / std::max(power[power.size() / 2], 1e-9);
}

TEST_F(InstalledExamples, PresenceCheckPrintsTheDriversAnswer) {
  auto [status, out] = run("presence_check", "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "AX=1234 DX=5678\n");
}

// A tone through the voice services comes out at its pitch (at the rate the
// card's time constant gives) and for its length.
TEST_F(InstalledExamples, PlayWavSoundsTheFileAtItsPitchForItsLength) {
  struct Case {
    double hz, seconds;
    int rate;
  } cases[] = {{440, 1.0, 11025}, {1000, 0.8, 22050}, {250, 0.6, 8000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.hz)) + " Hz at " + std::to_string(c.rate));
    write("TONE.WAV", tone_wav(c.hz, c.seconds, c.rate));
    fs::remove(folder_ / "out.wav");
    auto [status, out] = run("play_wav", "TONE.WAV out.wav");
    ASSERT_EQ(status, 0) << out;
    const WavData w = read_wav_file((folder_ / "out.wav").string());
    const std::vector<std::int16_t> s = pcm16(w);
    const double played = c.seconds * c.rate / card_rate(c.rate);
    const double seconds = double(s.size()) / w.rate;
    EXPECT_GT(seconds, played);
    EXPECT_LT(seconds, played + 0.12);  // the last poll comes at most a few ms late
    EXPECT_LT(double(onset(s)) / w.rate, 0.02) << "the file starts with the sound";
    EXPECT_NEAR(dominant_frequency(window(s, onset(s), played * 0.9), w.rate), c.hz * card_rate(c.rate) / c.rate,
                3.0);
  }
  EXPECT_FALSE(fs::exists(folder_ / "out.wav.part"));
}

TEST_F(InstalledExamples, PlayWavRefusesAMissingFileAndWritesNothing) {
  auto [status, out] = run("play_wav", "NONE.WAV out.wav 2>/dev/null");
  EXPECT_NE(status, 0);
  EXPECT_TRUE(fs::is_empty(folder_));
}

// A two-note song through the sequencer: A4 for a beat, then A5 for a beat,
// at 120 beats a minute. The file lasts the song and holds both notes.
TEST_F(InstalledExamples, PlaySongSoundsTheNotesForTheSongsLength) {
  Track t;
  t.tempo(0, 500000).delta(0).raw({0xC0, 73});  // flute: a clear fundamental
  t.on(0, 0, 69).off(96, 0, 69).on(0, 0, 81).off(96, 0, 81).end();
  write("SONG.MID", midi_file(0, 96, {t}));
  auto [status, out] = run("play_song", "SONG.MID out.wav");
  ASSERT_EQ(status, 0) << out;
  const WavData w = read_wav_file((folder_ / "out.wav").string());
  const std::vector<std::int16_t> s = pcm16(w);
  // 192 ticks of the timer's tempo divisor 6190 (just under 5.21 ms each).
  const double song = 192 * 6190 / kPitHz;
  EXPECT_NEAR(double(s.size()) / w.rate, song, 0.03);
  const std::size_t beat = std::size_t(song / 2 * w.rate);
  EXPECT_GT(prominence(window(s, beat / 4, 0.35), 440), 1000);
  EXPECT_GT(prominence(window(s, beat + beat / 4, 0.35), 880), 1000);
  EXPECT_LT(prominence(window(s, beat + beat / 4, 0.35), 440),
            prominence(window(s, beat + beat / 4, 0.35), 880) / 100)
      << "the first note was released";
}

// Three tones through the polyphonic mixer sound together, and each ends
// with its sample: 330 Hz for 0.8 s, 520 Hz for 0.6 s, 910 Hz for 0.4 s (no
// one of them a sum or difference of the others).
TEST_F(InstalledExamples, MixerSoundsThreeSamplesTogetherUntilEachEnds) {
  write("A.WAV", tone_wav(330, 0.8, 11025));
  write("B.WAV", tone_wav(520, 0.6, 11025));
  write("C.WAV", tone_wav(910, 0.4, 11025));
  auto [status, out] = run("mixer", "A.WAV B.WAV C.WAV out.wav");
  ASSERT_EQ(status, 0) << out;
  const WavData w = read_wav_file((folder_ / "out.wav").string());
  const std::vector<std::int16_t> s = pcm16(w);
  const std::size_t start = onset(s);
  ASSERT_LT(start, s.size());
  // The mixer's step for 11025 Hz at pitch 57 is 155/256 of a byte per 18181 Hz output byte.
  const double scale = 155.0 / 256.0 * 18181.0 / 11025.0;
  const std::vector<std::int16_t> all = window(s, start + 2205, 0.3), two = window(s, start + 22050, 0.1),
                                  one = window(s, start + 30870, 0.1);
  for (double hz : {330.0, 520.0, 910.0}) EXPECT_GT(prominence(all, hz * scale), 1000) << hz << " Hz at first";
  EXPECT_GT(prominence(two, 520 * scale), 1000);
  EXPECT_LT(prominence(two, 910 * scale), 10) << "the 910 Hz sample has ended";
  EXPECT_GT(prominence(one, 330 * scale), 1000);
  EXPECT_LT(prominence(one, 520 * scale), 10) << "the 520 Hz sample has ended";
  std::size_t last = s.size();
  while (last > start && std::abs(int(s[last - 1])) <= 1000) --last;
  EXPECT_NEAR(double(last - start) / w.rate, 0.8 / scale, 0.03) << "the longest sample lasts its length";
}

// Each frame shows the page drawn for it: the square 8 pixels further right.
TEST_F(InstalledExamples, DrawFramesWritesEveryShownPage) {
  auto [status, out] = run("draw_frames", "frames 12");
  ASSERT_EQ(status, 0) << out;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(folder_ / "frames")) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), 12u);
  const RgbaImage first = read_png_rgba(files[0].string());
  auto pixel = [](const RgbaImage& img, int x, int y) {
    const std::uint8_t* p = &img.rgba[(std::size_t(y) * img.width + x) * 4];
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  ASSERT_EQ(first.width, 320);
  ASSERT_EQ(first.height, 240);
  const std::array<int, 3> sky = pixel(first, 300, 20), red = {255, 0, 0};
  EXPECT_EQ(sky, (std::array<int, 3>{dac8(12), dac8(24), dac8(48)}));
  for (std::size_t k = 0; k < files.size(); ++k) {
    SCOPED_TRACE(files[k].filename().string());
    const RgbaImage img = read_png_rgba(files[k].string());
    const int left = 10 + 8 * int(k);
    EXPECT_EQ(pixel(img, left, 100), red);
    EXPECT_EQ(pixel(img, left + 19, 119), red);
    EXPECT_EQ(pixel(img, left + 20, 110), sky);
    EXPECT_EQ(pixel(img, left - 1, 110), sky);
    EXPECT_EQ(pixel(img, left, 220), (std::array<int, 3>{dac8(10), dac8(30), dac8(10)}));
  }
}

// The guide's program, as install_check.sh built and ran it from the guide.
TEST_F(InstalledExamples, TheGuidesProgramWroteItsSoundAndItsFrame) {
  const fs::path guide = kWork / "guide";
  const WavData w = read_wav_file((guide / "first-program.wav").string());
  const std::vector<std::int16_t> s = pcm16(w);
  const double seconds = double(s.size()) / w.rate;
  EXPECT_GT(seconds, 3.5) << "detection, the ding and three seconds of the song";
  EXPECT_LT(seconds, 8.0);
  const std::size_t sound = onset(s);
  EXPECT_LT(double(sound) / w.rate, 1.5) << "the ding follows the card's detection";
  const std::vector<std::int16_t> song = window(s, s.size() - 2 * 44100, 1.5);
  EXPECT_GT(*std::max_element(song.begin(), song.end()), 3000) << "the song sounds";

  std::vector<fs::path> frames;
  for (const auto& e : fs::directory_iterator(guide))
    if (e.path().extension() == ".png") frames.push_back(e.path());
  ASSERT_EQ(frames.size(), 1u);
  const RgbaImage img = read_png_rgba(frames[0].string());
  ASSERT_EQ(img.width, 320);
  int white = 0;
  for (std::size_t i = 0; i < img.rgba.size(); i += 4) white += img.rgba[i] > 200 && img.rgba[i + 1] > 200;
  EXPECT_GT(white, 100) << "the text is drawn";
}

}  // namespace
}  // namespace kova::test
