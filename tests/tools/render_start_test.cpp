// Where a rendered file starts: the trimming sink on its own, and the files
// of a sound and of a song, which begin with the sound's first sample and
// the song's first note unless --from-power-on asks for the whole run.
#include "tools/render_start.h"

#include <gtest/gtest.h>

#include <numeric>

#include "pc/host/wav_file.h"
#include "support/run_kova.h"
#include "support/sound_files.h"
#include "support/temp_folder.h"
#include "tests/driver/music_rig.h"
#include "tools/play_song.h"

using namespace kova;
using tools::StartTrim;

namespace {

// The bus's samples 0, 1, 2 ... written in blocks of `block`.
void feed(AudioSink& sink, int from, int to, int block = 7) {
  for (int i = from; i < to; i += block) {
    std::vector<std::int16_t> b;
    for (int k = i; k < std::min(to, i + block); ++k) b.push_back(std::int16_t(k));
    sink.write(b.data(), b.size());
  }
}

std::vector<std::int16_t> counting(int from, int to) {
  std::vector<std::int16_t> v(std::size_t(to - from));
  std::iota(v.begin(), v.end(), std::int16_t(from));
  return v;
}

TEST(StartTrim, PassesOnFromTheStartWhereverItFallsAndKeepsAllFromPowerOn) {
  struct Case {
    const char* what;
    bool from_power_on;
    int written, start, block, end;  // samples written before the start, the start, the block size, the last
    int first_kept;
  };
  const Case cases[] = {
      {"the start among samples already written", false, 100, 60, 7, 150, 60},
      {"the start ahead of the rendering", false, 30, 45, 7, 80, 45},
      {"long before the start: only the newest samples are held", false, 30000, 30000, 441, 30100, 30000},
      {"from power-on", true, 50, 20, 7, 60, 0},
  };
  for (const Case& c : cases) {
    MemoryAudioSink out;
    StartTrim trim(out, c.from_power_on);
    feed(trim, 0, c.written, c.block);
    trim.start_at(c.start);
    trim.start_at(c.start / 2);  // only the first start counts
    feed(trim, c.written, c.end);
    EXPECT_EQ(out.samples(), counting(c.first_kept, c.end)) << c.what;
    EXPECT_EQ(trim.left_out(), c.first_kept) << c.what;
  }
  EXPECT_EQ(tools::left_out_note(0, 44100, "x"), "");
  EXPECT_EQ(tools::left_out_note(32193, 44100, "the card's detection"),
            " (the first 0.73 s, the card's detection, left out; --from-power-on keeps them)");
}

// Seconds from the file's start to its first sound.
double first_sound(const std::string& wav) {
  const WavData w = read_wav_file(wav);
  std::size_t i = 0;
  while (i < w.samples.size() && std::abs(w.samples[i]) < 0.01f) ++i;
  EXPECT_LT(i, w.samples.size()) << wav << " is silent";
  return double(i) / w.rate;
}

TEST(RenderedFiles, SoundAndSongStartWithTheirFirstSampleOrNote) {
  test::TempFolder dir;
  test::Bytes loud(11025, 0xE0);
  dir.write("LOUD.WAV", test::wav_file(11025, loud));
  auto r = test::run_kova_in(dir.str(), "play LOUD.WAV -o sound.wav 2>&1");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_LE(first_sound((dir.path() / "sound.wav").string()), 0.010);
  EXPECT_NE(r.out.find("s, the driver's start and the card's detection, left out"), std::string::npos) << r.out;
  ASSERT_EQ(test::run_kova_in(dir.str(), "play LOUD.WAV --from-power-on -o whole.wav").status, 0);
  EXPECT_GT(first_sound((dir.path() / "whole.wav").string()), 0.5) << "the card's detection first";

  dir.write("NOTE.MID", test::midi_file(0, 96, {test::Track().tempo(0, 500000).on(0, 0, 69).off(96, 0, 69).end()}));
  for (bool whole : {false, true}) {
    const std::string wav = (dir.path() / (whole ? "whole-song.wav" : "song.wav")).string();
    tools::Args args = {(dir.path() / "NOTE.MID").string(), "-o", wav};
    if (whole) args.push_back("--from-power-on");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(tools::play_song(args), 0);
    const std::string out = ::testing::internal::GetCapturedStderr();
    if (whole) {
      EXPECT_GT(first_sound(wav), 0.5);
      EXPECT_EQ(out.find("left out"), std::string::npos) << out;
    } else {
      EXPECT_LE(first_sound(wav), 0.010);
      EXPECT_NE(out.find("left out"), std::string::npos) << out;
    }
  }
}

}  // namespace
