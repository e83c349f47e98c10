// The preparations kova play makes to a Standard MIDI File for a listener:
// what a scan of the file finds, the default tempo and rhythm mode placed at
// tick 0 of the first track, channels moved out of rhythm mode's drums; then
// what the driver makes of the prepared file (the rhythm bits of register
// 0xBD, melodic voices without it) and how long kova play renders a file
// without a tempo, with and without --strict.
#include "tools/song_prep.h"

#include <gtest/gtest.h>

#include "pc/host/wav_file.h"
#include "support/temp_folder.h"
#include "tests/assets/midi_reader.h"
#include "tests/driver/music_rig.h"
#include "tools/play_song.h"

using namespace kova;
using namespace kova::test;
using tools::RhythmChoice;

namespace {

TEST(SongPrep, ScanFindsTheFirstTempoAgainstTheFirstNoteAndTheDrumNotes) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
    bool readable, tempo_first;
    int drums, unmapped;
  };
  const Track notes = Track().on(10, 0, 60).on(0, 9, 36).off(10, 9, 36).on(0, 9, 81).on(0, 9, 30, 0).end(5);
  std::vector<std::uint8_t> cut = midi_file(0, 96, {notes});
  cut.resize(cut.size() - 3);
  const Case cases[] = {
      {"no tempo", midi_file(1, 96, {Track().end(), notes}), true, false, 2, 1},
      {"tempo in a later track at the first note's tick", midi_file(1, 96, {notes, Track().tempo(10, 400000).end()}),
       true, true, 2, 1},
      {"tempo after the first note", midi_file(0, 96, {Track().on(0, 0, 60).tempo(1, 400000).end()}), true, false, 0,
       0},
      {"truncated", cut, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    const tools::SongScan s = tools::scan_song(c.file);
    EXPECT_EQ(s.readable, c.readable) << c.what;
    EXPECT_EQ(s.tempo_before_first_note, c.tempo_first) << c.what;
    EXPECT_EQ(s.drum_notes, c.drums) << c.what;
    EXPECT_EQ(s.unmapped_drum_notes, c.unmapped) << c.what;
  }
}

TEST(SongPrep, EventsGoAtTickZeroOfTheFirstTrackAndChannelsMoveWithRunningStatus) {
  const Track lead = Track().raw({0x00, 0xC0 | 11, 5}).on(4, 11, 60).raw({0x04, 62, 100}).off(4, 11, 60).end();
  const auto file = midi_file(1, 480, {Track().raw({0x00, 0xFF, 0x03, 1, 'x'}).end(3), lead});
  const auto prepared = tools::insert_at_start(tools::move_channel(file, 11, 2), tools::kDefaultTempoEvent);
  const MidiFile m = read_midi(prepared);
  ASSERT_EQ(m.tracks.size(), 2u);
  const auto& conductor = m.tracks[0].events;
  ASSERT_EQ(conductor.size(), 3u);
  EXPECT_EQ(conductor[0].meta_type, 0x51);
  EXPECT_EQ(conductor[0].data, (std::vector<std::uint8_t>{0x07, 0xA1, 0x20}));
  EXPECT_EQ(conductor[0].tick, 0u);
  EXPECT_EQ(conductor[2].tick, 3u) << "the track's own events keep their ticks";
  for (const MidiEvent& e : m.tracks[1].events)
    if (e.status < 0xF0) {
      EXPECT_EQ(e.status & 0x0F, 2) << int(e.status);
    }
  EXPECT_EQ(m.tracks[1].events[2].data[0], 62) << "the running-status note moved along";
}

TEST(SongPrep, StrictHandsTheFileOverAsItIs) {
  const auto file = midi_file(0, 96, {Track().on(0, 9, 36).off(10, 9, 36).end()});
  const tools::SongPrep strict = tools::prepare_song(file, true, RhythmChoice::kAuto, true);
  EXPECT_EQ(strict.image, file);
  EXPECT_FALSE(strict.default_tempo || strict.rhythm);
  const tools::SongPrep mpu = tools::prepare_song(file, false, RhythmChoice::kAuto, false);
  EXPECT_TRUE(mpu.default_tempo);
  EXPECT_FALSE(mpu.rhythm) << "rhythm mode matters only on the FM chip";
}

// A General MIDI file: drums on MIDI channel 10 (a bass drum, a snare and a
// note no percussion instrument has), a melody on channel 1 and one on
// channel 12, which rhythm mode would make a drum.
std::vector<std::uint8_t> gm_file() {
  Track drums, tunes;
  drums.on(0, 9, 36).off(10, 9, 36).on(0, 9, 38).off(10, 9, 38).on(0, 9, 81).off(10, 9, 81).end(10);
  tunes.on(0, 0, 60).on(0, 11, 72).off(30, 0, 60).off(0, 11, 72).end(10);
  return midi_file(1, 96, {Track().tempo(0, 500000).end(), drums, tunes});
}

// The 0xBD values and key-ons the prepared file gives through the driver.
struct Heard {
  std::vector<std::uint8_t> bd;
  std::vector<int> keyed;
};
Heard play_prepared(RhythmChoice rhythm, tools::SongPrep* prep_out = nullptr) {
  const tools::SongPrep prep = tools::prepare_song(gm_file(), false, rhythm, true);
  if (prep_out) *prep_out = prep;
  MusicRig rig;
  kv_song_loop(0);
  rig.play_midi(prep.image);
  rig.clear();
  rig.tick(60);
  Heard h;
  for (const OplWrite& w : rig.opl())
    if (w.reg == 0xBD) h.bd.push_back(w.value);
  h.keyed = rig.keyed_on();
  return h;
}

TEST(SongPrep, ChannelTenDrumsReachTheRhythmBitsWithAutoAndMelodicVoicesWithOff) {
  tools::SongPrep prep;
  const Heard with = play_prepared(RhythmChoice::kAuto, &prep);
  EXPECT_TRUE(prep.rhythm);
  EXPECT_EQ(prep.drum_notes, 3);
  EXPECT_EQ(prep.dropped_notes, 1);
  ASSERT_EQ(prep.moved.size(), 1u);
  EXPECT_EQ(prep.moved[0].first, 12);
  // Rhythm mode on, then the bass drum keyed and released, then the snare;
  // note 81 has no instrument, and channel 12's melody (moved) keys no drum.
  std::vector<std::uint8_t> keys;
  for (std::uint8_t v : with.bd)
    if ((v & 0x20) && (keys.empty() || keys.back() != v)) keys.push_back(v);
  EXPECT_EQ(keys, (std::vector<std::uint8_t>{0xE0, 0xF0, 0xE0, 0xE8, 0xE0}));
  EXPECT_EQ(with.keyed.size(), 2u) << "the two melodies, on voices below 6";
  for (int v : with.keyed) EXPECT_LT(v, 6);

  const Heard without = play_prepared(RhythmChoice::kOff);
  for (std::uint8_t v : without.bd) EXPECT_EQ(v & 0x3F, 0) << "no rhythm mode, no drum bits";
  EXPECT_EQ(without.keyed.size(), 5u) << "three drum notes and two melody notes on melodic voices";
}

// Format 1 files without a tempo event: through kova play at 120 beats a
// minute (the driver's divisor for 500000 us a quarter at the division),
// with --strict at the driver's own rate, one tick per timer interrupt.
TEST(SongPrep, FilesWithoutATempoLastWhatTheStandardsDefaultGives) {
  TempFolder dir;
  for (int division : {480, 96}) {
    const std::uint32_t ticks = 8 * std::uint32_t(division);  // eight beats: 4 s at 120 bpm
    Track melody;
    for (int i = 0; i < 8; ++i)
      melody.on(i ? std::uint32_t(division) / 2 : 0, 0, 60 + i).off(std::uint32_t(division) / 2, 0, 60 + i);
    melody.end();
    dir.write("plain.mid", midi_file(1, division, {Track().raw({0x00, 0xFF, 0x03, 1, 'c'}).end(ticks), melody}));
    const std::uint32_t tempo_clocks = 10 * (((500000u / std::uint32_t(division)) * 7795u) >> 16);
    for (bool strict : {false, true}) {
      const std::string wav = (dir.path() / "plain.wav").string();
      tools::Args args = {(dir.path() / "plain.mid").string(), "-o", wav};
      if (strict) args.push_back("--strict");
      ::testing::internal::CaptureStdout();
      ::testing::internal::CaptureStderr();
      EXPECT_EQ(tools::play_song(args), 0);
      ::testing::internal::GetCapturedStdout();
      const std::string err = ::testing::internal::GetCapturedStderr();
      const WavData w = read_wav_file(wav);
      const double seconds = double(w.samples.size()) / w.rate;
      const double tick = (strict ? 0x952 : tempo_clocks) / 1193182.0;
      EXPECT_NEAR(seconds, ticks * tick, tick) << division << (strict ? " strict" : "");
      EXPECT_EQ(err.find("no tempo event") != std::string::npos, !strict) << err;
    }
  }
}

}  // namespace
