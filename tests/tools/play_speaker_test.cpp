// Playing image files on the PC speaker from the host: what the rendered
// WAV holds, and the files and settings that are refused with a message.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pc/host/wav_file.h"
#include "support/frequency_analysis.h"
#include "support/run_kova.h"
#include "support/sound_files.h"

using namespace kova;
namespace fs = std::filesystem;

namespace {
struct PlayDir {
  fs::path dir = fs::path(::testing::TempDir()) / ("kova_speaker_" + std::to_string(::getpid()));
  PlayDir() { fs::create_directories(dir); }
  ~PlayDir() { fs::remove_all(dir); }
  std::string write(const std::string& name, const test::Bytes& bytes) {
    std::ofstream f(dir / name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return (dir / name).string();
  }
  std::string path(const std::string& name) const { return (dir / name).string(); }
};

test::Bytes sine(double hz, int rate, std::size_t n) {
  test::Bytes b(n);
  for (std::size_t i = 0; i < n; ++i)
    b[i] = std::uint8_t(std::lround(128 + 80 * std::sin(2 * M_PI * hz * double(i) / rate)));
  return b;
}

std::vector<std::int16_t> as_pcm16(const WavData& w) {
  std::vector<std::int16_t> s;
  for (float v : w.samples) s.push_back(std::int16_t(std::lround(v * 32767.0f)));
  return s;
}
}  // namespace

TEST(PlaySpeaker, RendersAVocAndAWavToneAtTheirPitch) {
  PlayDir d;
  test::Bytes voc = test::voc_header();
  test::voc_sound(voc, 256 - 100, sine(300.0, 10000, 30000));  // 10 kHz, 3 s
  test::voc_end(voc);
  struct Case {
    std::string file, options;
    double hz, seconds;
  } cases[] = {
      {d.write("TONE.VOC", voc), "", 300.0, 3.0},
      {d.write("TONE.WAV", test::wav_file(11025, sine(660.0, 11025, 22050))), "--tick-rate 22050", 660.0, 2.0}};
  for (const Case& c : cases) {
    auto r =
        test::run_kova("play --output speaker " + c.file + " " + c.options + " -o " + d.path("out.wav") + " 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("PC speaker"), std::string::npos) << r.out;
    WavData rendered = read_wav_file(d.path("out.wav"));
    EXPECT_EQ(rendered.rate, 44100);
    // From power-on: the driver starts at once, then the sound and the cone's settling.
    EXPECT_NEAR(double(rendered.samples.size()) / 44100.0, c.seconds + 0.1, 0.05) << c.file;
    EXPECT_NEAR(test::dominant_frequency(as_pcm16(rendered), 44100, 4410), c.hz, 2.0) << c.file;
  }
}

TEST(PlaySpeaker, RefusesWhatTheSpeakerCannotPlay) {
  PlayDir d;
  test::Bytes silent = test::voc_header();
  test::voc_text(silent, "no sound here");
  test::voc_end(silent);
  test::Bytes packed = test::voc_header();
  test::voc_sound(packed, 166, test::ramp(500));
  packed[31] = 1;
  struct Case {
    std::string file, options;
    int status;
    const char* says;
  } cases[] = {{d.path("MISSING.WAV"), "", 1, "no such file"},
               {d.write("TEXT.WAV", {'h', 'e', 'l', 'l', 'o'}), "", 1, "not a sound or a song"},
               {d.write("BIG.WAV", test::wav_file(11025, test::Bytes(70000, 128))), "", 1, "at most 65536"},
               {d.write("SILENT.VOC", silent), "", 1, "no sound block"},
               {d.write("PACKED.VOC", packed), "", 1, "ADPCM"},
               {d.write("SLOW.WAV", test::wav_file(15, test::ramp(100))), "", 1, "below the 16 Hz"},
               {d.write("OK.WAV", test::wav_file(11025, test::ramp(100))), "--tick-rate 4000", 2, "4661"},
               {d.path("OK.WAV"), "--tick-rate fast", 2, "--tick-rate"},
               {d.path("OK.WAV"), "--loud", 2, "unknown option"}};
  for (const Case& c : cases) {
    auto r =
        test::run_kova("play --output speaker " + c.file + " " + c.options + " -o " + d.path("out.wav") + " 2>&1");
    EXPECT_EQ(r.status, c.status) << c.file << " " << c.options << ": " << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(d.path("out.wav"))) << c.file;
  }
}
