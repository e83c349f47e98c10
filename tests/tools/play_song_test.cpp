// kova play for songs: files written here the way sequencers write them
// (several tracks, running status, tempo changes) render to a WAV file as
// long as their tempo map says, and files the driver refuses give a clear
// error.
#include "tools/play_song.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "pc/host/wav_file.h"
#include "support/run_kova.h"
#include "support/temp_folder.h"
#include "tests/assets/midi_reader.h"
#include "tests/driver/music_rig.h"

using namespace kova;
using namespace kova::test;
namespace fs = std::filesystem;

namespace {

class PlaySong : public ::testing::Test {
 protected:
  std::string path(const std::string& name) { return (dir_.path() / name).string(); }
  std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    dir_.write(name, bytes);
    return path(name);
  }
  int play(const tools::Args& args, std::string* err = nullptr) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int status = tools::play_song(args);
    ::testing::internal::GetCapturedStdout();
    std::string e = ::testing::internal::GetCapturedStderr();
    if (err) *err = e;
    return status;
  }
  double wav_seconds(const std::string& file) {
    WavData w = read_wav_file(file);
    return double(w.samples.size()) / w.rate;
  }
  TempFolder dir_;
};

// A song as a sequencer writes it, with the tempo map kept beside it: the
// tempo (us per quarter) from each absolute tick on, and the tick of the
// last end-of-track.
struct Song {
  int division;
  std::map<std::uint32_t, std::uint32_t> tempo_at;
  std::uint32_t last_tick = 0;
  std::vector<std::uint8_t> file;
};

// Timer clocks (1.19318 MHz) of one tick at a tempo, as the PC's timer is
// programmed for it; 2386 (the driver's rate) before the first tempo event.
std::uint32_t tick_clocks(std::uint32_t us_per_quarter, int division) {
  return 10 * (((us_per_quarter / std::uint32_t(division)) * 7795u) >> 16);
}

// The song's length from its first tick to its last: an event at absolute
// tick a plays at tick a + 1, and the timer's period after tick k is that of
// the last tempo event played at or before it.
double timer_length(const Song& s) {
  double clocks = 0;
  std::uint32_t period = 0x0952;
  for (std::uint32_t k = 1; k <= s.last_tick; ++k) {
    auto it = s.tempo_at.find(k - 1);
    if (it != s.tempo_at.end()) period = tick_clocks(it->second, s.division);
    clocks += period;
  }
  return clocks / 1193182.0;
}

// The length the tempo map gives in exact microseconds.
double tempo_map_length(const Song& s) {
  double us = 0;
  std::uint32_t tempo = 500000;
  for (std::uint32_t k = 0; k < s.last_tick; ++k) {
    auto it = s.tempo_at.find(k);
    if (it != s.tempo_at.end()) tempo = it->second;
    us += double(tempo) / s.division;
  }
  return us / 1e6;
}

// A melody, a bass line and a drum part over a tempo map, as format 1
// (a conductor track and three parts) or format 0 (all merged in one).
Song make_song(int format, int division) {
  Song s;
  s.division = division;
  const std::uint32_t q = std::uint32_t(division);
  s.tempo_at = {{0, 500000}, {8 * q, 428571}, {16 * q + q / 2, 600000}, {24 * q, 352941}};
  struct Event {
    std::uint32_t at;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<std::vector<Event>> parts(4);
  for (const auto& [at, us] : s.tempo_at)
    parts[0].push_back({at, {0xFF, 0x51, 0x03, std::uint8_t(us >> 16), std::uint8_t(us >> 8), std::uint8_t(us)}});
  parts[0].push_back({0, {0xFF, 0x58, 0x04, 4, 2, 24, 8}});
  // What sequencers add around the notes: names, a copyright, key signature,
  // SMPTE offset, markers, a General MIDI reset as sysex (and a sysex
  // continuation), controllers, pitch bends and pressure.
  parts[0].push_back({0, {0xFF, 0x03, 9, 'C', 'o', 'n', 'd', 'u', 'c', 't', 'o', 'r'}});
  parts[0].push_back({0, {0xFF, 0x02, 4, '(', 'c', ')', ' '}});
  parts[0].push_back({0, {0xFF, 0x59, 0x02, 0xFE, 0x00}});
  parts[0].push_back({0, {0xFF, 0x54, 0x05, 0x60, 0, 0, 0, 0}});
  parts[0].push_back({8 * q, {0xFF, 0x06, 5, 'V', 'e', 'r', 's', 'e'}});
  parts[1].push_back({0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}});
  parts[1].push_back({0, {0xFF, 0x03, 6, 'M', 'e', 'l', 'o', 'd', 'y'}});
  parts[1].push_back({0, {0xB0, 7, 100}});
  parts[1].push_back({0, {0xB0, 10, 64}});
  parts[1].push_back({q, {0xF7, 0x02, 0x43, 0x10}});
  parts[1].push_back({4 * q, {0xE0, 0x00, 0x50}});
  parts[1].push_back({5 * q, {0xE0, 0x00, 0x40}});
  parts[1].push_back({6 * q, {0xD0, 40}});
  parts[1].push_back({0, {0xC0, 0}});
  for (std::uint32_t i = 0; i < 60; ++i) {  // melody: eighths, some tied over
    const std::uint8_t note = std::uint8_t(60 + (i * 5) % 12);
    parts[1].push_back({i * q / 2, {0x90, note, 90}});
    parts[1].push_back({i * q / 2 + q / 2 - q / 8, {0x80, note, 64}});
  }
  parts[2].push_back({0, {0xC1, 33}});
  for (std::uint32_t i = 0; i < 28; ++i) {  // bass: quarters, note-on with velocity 0 as note-off
    parts[2].push_back({i * q, {0x91, std::uint8_t(36 + (i % 4) * 2), 100}});
    parts[2].push_back({i * q + q - 1, {0x91, std::uint8_t(36 + (i % 4) * 2), 0}});
  }
  for (std::uint32_t i = 0; i < 64; ++i) {  // drums to the end, which comes later than the others
    parts[3].push_back({i * q / 2, {0x99, std::uint8_t(i % 2 ? 42 : 36), 110}});
    parts[3].push_back({i * q / 2 + q / 4, {0x89, std::uint8_t(i % 2 ? 42 : 36), 0}});
  }
  if (format == 0) {
    std::vector<Event> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    std::stable_sort(all.begin(), all.end(), [](const Event& a, const Event& b) { return a.at < b.at; });
    parts = {all};
  }
  std::vector<Track> tracks;
  for (auto& p : parts) {
    std::stable_sort(p.begin(), p.end(), [](const Event& a, const Event& b) { return a.at < b.at; });
    Track t;
    std::uint32_t now = 0;
    std::uint8_t status = 0;
    for (const Event& e : p) {
      t.delta(e.at - now);
      now = e.at;
      // Running status, as sequencers write it: sysex and meta events
      // cancel it.
      std::size_t from = (e.bytes[0] == status && e.bytes[0] < 0xF0) ? 1 : 0;
      status = e.bytes[0] < 0xF0 ? e.bytes[0] : 0;
      t.bytes.insert(t.bytes.end(), e.bytes.begin() + std::ptrdiff_t(from), e.bytes.end());
    }
    const std::uint32_t end = now + q / 4;
    t.end(end - now);
    s.last_tick = std::max(s.last_tick, end);
    tracks.push_back(t);
  }
  s.file = midi_file(format, division, tracks);
  return s;
}

}  // namespace

TEST_F(PlaySong, RendersAsLongAsTheTempoMapGives) {
  for (int format : {0, 1}) {
    // (At 384 ticks per quarter and more, a tick shorter than the start-up
    // instrument loads it carries loses timer interrupts, as the PC's
    // interrupt controller holds one request at a time.)
    for (int division : {96, 192}) {
      const Song s = make_song(format, division);
      const std::string song = write("song.mid", s.file);
      // The drums stay on melodic voices: rhythm mode's set-up in the first
      // tick, on top of the instrument loads, would cost that tick a timer
      // interrupt at these divisions.
      ASSERT_EQ(play({song, "--wav", path("song.wav"), "--rhythm", "off"}), 0);
      const double expected = timer_length(s);
      const double last_tick = tick_clocks(352941, division) / 1193182.0;
      EXPECT_NEAR(wav_seconds(path("song.wav")), expected, last_tick)
          << "format " << format << ", " << division << " ticks per quarter";
      // The timer divisors, whole multiples of 10 clocks from whole-microsecond
      // ticks, keep the song within a percent of the exact map.
      EXPECT_NEAR(expected, tempo_map_length(s), tempo_map_length(s) * 0.01);
    }
  }
}

// The names, markers, sysex and controllers around the notes are walked
// past: every note of the song reaches the output, here the MPU-401's capture.
TEST_F(PlaySong, EveryNoteOfASequencersFilePlays) {
  for (int format : {0, 1}) {
    const Song s = make_song(format, 96);
    const std::string song = write("n.mid", s.file);
    ASSERT_EQ(play({song, "--output", "mpu", "--wav", path("n.wav")}), 0);
    std::ifstream in(path("n-mpu.mid"), std::ios::binary);
    const test::MidiFile sent =
        test::read_midi({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    std::map<int, int> notes;  // note-ons per channel
    for (const auto& t : sent.tracks)
      for (const auto& e : t.events)
        if ((e.status & 0xF0) == 0x90 && e.data.size() == 2 && e.data[1] > 0) ++notes[e.status & 0x0F];
    EXPECT_EQ(notes[0], 60) << "format " << format << ": melody";
    EXPECT_EQ(notes[1], 28) << "format " << format << ": bass";
    EXPECT_EQ(notes[9], 64) << "format " << format << ": drums";
  }
}

TEST_F(PlaySong, LoopsAndTheSecondsLimit) {
  const Song s = make_song(1, 120);
  const std::string song = write("loop.mid", s.file);
  const double once = timer_length(s);
  const double tick = tick_clocks(352941, 120) / 1193182.0;
  ASSERT_EQ(play({song, "--wav", path("twice.wav"), "--loops", "2"}), 0);
  // The start over reloads nine voices inside one timer interrupt (101
  // register writes of 76 us); the second pass's first tick follows it.
  const double restart = 101 * 78 * 14 / double(kTicksPerSecond) + tick;
  EXPECT_GE(wav_seconds(path("twice.wav")), 2 * once + tick - 0.0001);
  EXPECT_LE(wav_seconds(path("twice.wav")), 2 * once + restart + tick);
  std::string err;
  ASSERT_EQ(play({song, "--wav", path("cut.wav"), "--loops", "3", "--seconds", "2.5"}, &err), 0);
  EXPECT_NEAR(wav_seconds(path("cut.wav")), 2.5, 0.001);
  EXPECT_NE(err.find("--seconds"), std::string::npos);
}

// A song that is empty at its first tick, played twice: each pass waits out
// the least loop length, so both end within a second.
TEST_F(PlaySong, EmptyLoopingSongsPlayTheirLoopsInBoundedTime) {
  const struct {
    const char* name;
    std::vector<std::uint8_t> file;
  } cases[] = {
      {"empty.mid", midi_file(0, 96, {Track().end()})},
      {"empty.cmf", cmf_file(0, 200, 96, Track().end())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string song = write(c.name, c.file);
    ASSERT_EQ(play({song, "--wav", path("empty.wav"), "--loops", "2"}), 0);
    EXPECT_LT(wav_seconds(path("empty.wav")), 1.0);
  }
}

TEST_F(PlaySong, MpuOutputWritesWhatTheInterfaceWasSentAsAMidiFile) {
  const std::string song = write("m.mid", midi_file(0, 96, {Track().on(0, 2, 60).off(96, 2, 60).end()}));
  ASSERT_EQ(play({song, "--output", "mpu", "--wav", path("m.wav")}), 0);
  ASSERT_TRUE(fs::exists(path("m-mpu.mid")));
  std::ifstream in(path("m-mpu.mid"), std::ios::binary);
  std::vector<std::uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<std::uint8_t> start = {0x00, 0x92, 60, 100};
  ASSERT_GT(f.size(), 29u + 4);
  EXPECT_EQ(std::vector<std::uint8_t>(f.begin() + 29, f.begin() + 33), start);
  // The captured file plays again.
  ASSERT_EQ(play({path("m-mpu.mid"), "--wav", path("again.wav")}), 0);
}

TEST_F(PlaySong, SpeakerOutputSoundsTheChosenChannel) {
  Track t;  // channel index 5 (MIDI channel 6) is the speaker's
  t.tempo(0, 500000).on(0, 3, 57).off(96, 3, 57).on(0, 5, 69).on(0, 4, 81).end(300);
  const std::string song = write("s.mid", midi_file(0, 96, {t}));
  ASSERT_EQ(play({song, "--output", "speaker", "--speaker-channel", "6", "-o", path("s.wav")}), 0);
  WavData w = read_wav_file(path("s.wav"));
  // Before the note: silence. Then a square wave of MIDI note 69, 440 Hz.
  const std::size_t note = std::size_t(96 * 6190 / 1193182.0 * w.rate) + 200;
  for (std::size_t i = 0; i < note - 400; ++i) ASSERT_EQ(w.samples[i], 0.0f) << i;
  int rises = 0;
  for (std::size_t i = note + 1; i < note + std::size_t(w.rate); ++i)
    if (w.samples[i] > 0 && w.samples[i - 1] <= 0) ++rises;
  EXPECT_NEAR(rises, 440, 2);
}

// With a Sound Blaster the chip is heard through the card's mixer, whose FM
// level kova play opens after detection: the file holds the chip's own
// level, as without a card, not the -12 dB the mixer resets to.
TEST_F(PlaySong, FmSoundsAtTheChipsOwnLevelWithOrWithoutACard) {
  const std::string song = write("f.mid", midi_file(0, 96, {Track().on(0, 0, 69).off(192, 0, 69).end()}));
  auto peak_of = [&](std::vector<std::string> args) {
    EXPECT_EQ(play(args), 0);
    float peak = 0;
    for (float v : read_wav_file(args[2]).samples) peak = std::max(peak, std::abs(v));
    return peak;
  };
  const float with_card = peak_of({song, "-o", path("card.wav")});
  const float without = peak_of({song, "-o", path("none.wav"), "--no-sound-card"});
  ASSERT_GT(without, 0.01f);
  EXPECT_NEAR(with_card / without, 1.0f, 0.06f);
}

TEST_F(PlaySong, ClearErrors) {
  const std::string format2 = write("f2.mid", midi_file(2, 96, {Track().on(0, 0, 60).end(10)}));
  const std::string cmf = write("slow.cmf", [] {
    std::vector<std::uint8_t> f(40, 0);
    f[0] = 'C', f[1] = 'T', f[2] = 'M', f[3] = 'F', f[8] = 40, f[12] = 10;
    f.insert(f.end(), {0x00, 0xFF, 0x2F, 0x00});
    return f;
  }());
  const std::string big = write("big.mid", std::vector<std::uint8_t>(70000, 0));
  const std::string ok = write("ok.mid", midi_file(0, 96, {Track().on(0, 0, 60).end(10)}));
  const std::string notbank = write("x.ibk", std::vector<std::uint8_t>(3000, 0));
  struct Case {
    tools::Args args;
    int status;
    const char* says;
  } cases[] = {
      {{format2}, 1, "format 2"},
      {{cmf}, 1, "10 ticks a second"},
      {{big}, 1, "not a sound or a song"},
      {{path("missing.mid")}, 1, "no such file"},
      {{ok, "--bank", notbank}, 1, "IBK"},
      {{ok, "--instrument", "5=" + notbank}, 1, "SBI"},
      {{ok, "--instrument", "200=x.sbi"}, 2, "SLOT"},
      {{ok, "--output", "opl3"}, 2, "fm, mpu or speaker"},
      {{ok, "--loops", "0"}, 2, "--loops"},
      {{ok, "--seconds", "-1"}, 2, "--seconds"},
      {{ok, "--wav", ok}, 2, "would destroy the input"},
      {{}, 2, "give a file to play"},
      {{ok, "--frobnicate", "1"}, 2, "unknown option"},
  };
  for (const Case& c : cases) {
    std::string err;
    EXPECT_EQ(play(c.args, &err), c.status) << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
  }
}

TEST_F(PlaySong, KovaPlayHandsSongsToTheSequencer) {
  write("tune.mid", midi_file(0, 96, {Track().on(0, 0, 69).off(96, 0, 69).end()}));
  write("bad.mid", midi_file(2, 96, {Track().end()}));
  CommandResult ok = run_kova_in(dir_.str(), "play tune.mid -o tune-fm.wav 2>&1");
  EXPECT_EQ(ok.status, 0) << ok.out;
  EXPECT_NE(ok.out.find("written to 'tune-fm.wav'"), std::string::npos) << ok.out;
  EXPECT_NEAR(wav_seconds(path("tune-fm.wav")), 96 * 6190 / 1193182.0, 0.0005);  // no tempo: the standard's 120 bpm
  CommandResult bad = run_kova_in(dir_.str(), "play bad.mid -o bad.wav 2>&1");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("'bad.mid' is of format 2"), std::string::npos) << bad.out;
}
