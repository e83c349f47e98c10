// TECHNO4.MID against what the driver's MIDI player and FM path accept.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "assets/song.h"
#include "tests/assets/demo_files.h"
#include "tests/assets/midi_reader.h"
#include "tests/driver/music_rig.h"

namespace kova {
namespace {

constexpr int kDrums = 9;  // channel index of MIDI channel 10

// The rhythm-mode instrument bit of each note the driver maps on channel 10.
int percussion_bit(int note) {
  static const std::map<int, int> map = [] {
    std::map<int, int> m;
    for (int n : {35, 36, 41, 43}) m[n] = 0x10;
    for (int n : {38, 40}) m[n] = 0x08;
    for (int n : {45, 47, 48, 50, 54, 55, 57, 58, 59, 60, 61, 62, 67, 68}) m[n] = 0x04;
    for (int n : {49, 51}) m[n] = 0x02;
    for (int n : {37, 39, 42, 44, 46, 52, 53, 56, 63, 64, 65, 66}) m[n] = 0x01;
    return m;
  }();
  auto it = map.find(note);
  return it == map.end() ? 0 : it->second;
}

bool is_note_on(const test::MidiEvent& e) { return (e.status >> 4) == 0x9 && e.data[1] != 0; }
bool is_note_off(const test::MidiEvent& e) {
  return (e.status >> 4) == 0x8 || ((e.status >> 4) == 0x9 && e.data[1] == 0);
}

const test::MidiFile& song() {
  static const test::MidiFile m = test::read_midi(test::demo_file("TECHNO4.MID"));
  return m;
}

// Every channel event of the song in the order the player meets them: tick
// by tick, and within a tick track after track.
std::vector<test::MidiEvent> playing_order() {
  std::vector<std::pair<std::pair<std::uint32_t, std::size_t>, test::MidiEvent>> all;
  for (std::size_t t = 0; t < song().tracks.size(); ++t)
    for (const auto& e : song().tracks[t].events) all.push_back({{e.tick, t}, e});
  std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<test::MidiEvent> out;
  for (auto& [key, e] : all)
    if (e.status < 0xF0) out.push_back(e);
  return out;
}

TEST(DemoSong, IsAFormat1FileOfSeveralTracksWithinOneSegment) {
  const auto& f = test::demo_file("TECHNO4.MID");
  // Loaded at a paragraph boundary plus at most 15; track positions are
  // 16-bit offsets into that segment.
  EXPECT_LT(f.size(), 65536u - 16);
  EXPECT_EQ(song().format, 1);
  EXPECT_GE(song().track_count, 4);
  EXPECT_LE(song().track_count, 32);
  EXPECT_GT(song().division, 0);
  EXPECT_LT(song().division, 0x8000) << "ticks per quarter note, not time code";
}

TEST(DemoSong, LastsOverAMinuteAtItsTempoAndEveryTrackEndsTogether) {
  std::uint32_t tempo = 0;
  for (const auto& e : song().tracks[0].events)
    if (e.status == 0xFF && e.meta_type == 0x51 && e.tick == 0) tempo = e.data[0] << 16 | e.data[1] << 8 | e.data[2];
  ASSERT_NE(tempo, 0u) << "a tempo event at the start";
  const std::uint32_t end = song().tracks[0].events.back().tick;
  for (const auto& t : song().tracks) EXPECT_EQ(t.events.back().tick, end) << "so the song loops in time";
  double seconds = double(end) / song().division * tempo / 1e6;
  EXPECT_GE(seconds, 60.0);
  EXPECT_LE(seconds, 180.0);
  // The player sets its timer from the tempo; keep the tick near the
  // driver's own 500 per second so that its background work keeps pace.
  double ticks_per_second = 1e6 / (double(tempo) / song().division);
  EXPECT_GT(ticks_per_second, 250.0);
  EXPECT_LT(ticks_per_second, 1000.0);
}

TEST(DemoSong, SwitchesOnRhythmModeBeforeItsFirstDrum) {
  bool rhythm = false;
  int drum_hits = 0;
  for (const auto& e : playing_order()) {
    if ((e.status & 0x0F) != kDrums) continue;
    if ((e.status >> 4) == 0xB && e.data[0] == 103) {
      EXPECT_EQ(e.tick, 0u);
      EXPECT_EQ(e.data[1], 1);
      rhythm = true;
    }
    if (is_note_on(e)) {
      EXPECT_TRUE(rhythm) << "drum at tick " << e.tick << " before rhythm mode";
      ++drum_hits;
    }
  }
  EXPECT_GT(drum_hits, 500);
}

// In rhythm mode each note event on channel 10 toggles its instrument's key
// bit, so the hits of one instrument must alternate on, off, on, off.
TEST(DemoSong, DrumsUseMappedNotesAndEveryHitIsKeyedOnThenOff) {
  int keys = 0;
  std::set<int> instruments;
  for (const auto& e : playing_order()) {
    if ((e.status & 0x0F) != kDrums || !(is_note_on(e) || is_note_off(e))) continue;
    int bit = percussion_bit(e.data[0]);
    ASSERT_NE(bit, 0) << "note " << int(e.data[0]) << " has no rhythm instrument";
    instruments.insert(bit);
    if (is_note_on(e)) {
      EXPECT_FALSE(keys & bit) << "instrument " << bit << " hit again while keyed, tick " << e.tick;
    } else {
      EXPECT_TRUE(keys & bit) << "instrument " << bit << " released while not keyed, tick " << e.tick;
    }
    keys ^= bit;
  }
  EXPECT_EQ(keys, 0) << "every drum released before the song loops";
  EXPECT_EQ(instruments.size(), 5u);
}

// With rhythm mode on the FM path has six melodic voices; a seventh note is
// dropped. The FM path pitches MIDI notes 13 to 108 (note minus 12 in 1 to 96).
TEST(DemoSong, MelodicNotesFitTheFmVoicesAndTheirRange) {
  std::multiset<std::pair<int, int>> sounding;  // (channel, note)
  std::size_t most = 0;
  std::set<int> channels;
  for (const auto& e : playing_order()) {
    int channel = e.status & 0x0F;
    EXPECT_TRUE(channel <= 10) << "channels 12 to 16 play rhythm instruments";
    if (channel == kDrums) continue;
    if (is_note_on(e)) {
      EXPECT_GE(e.data[0], 13);
      EXPECT_LE(e.data[0], 108);
      sounding.insert({channel, e.data[0]});
      most = std::max(most, sounding.size());
      EXPECT_LE(sounding.size(), 6u) << "tick " << e.tick;
      channels.insert(channel);
    } else if (is_note_off(e)) {
      auto it = sounding.find({channel, e.data[0]});
      EXPECT_NE(it, sounding.end()) << "note-off without its note, tick " << e.tick;
      if (it != sounding.end()) sounding.erase(it);
    }
  }
  EXPECT_TRUE(sounding.empty()) << "no note hangs over into the next pass";
  EXPECT_GE(channels.size(), 3u);
  EXPECT_GE(most, 4u);
}

// Every pass starts with the instruments reset to program 0, so each melodic
// channel chooses its program again at tick 0, before its first note.
TEST(DemoSong, EveryMelodicChannelSetsItsProgramAtTheStart) {
  std::map<int, bool> programmed;
  for (const auto& e : playing_order()) {
    int channel = e.status & 0x0F;
    if ((e.status >> 4) == 0xC) {
      EXPECT_EQ(e.tick, 0u);
      programmed[channel] = true;
    }
    if (channel != kDrums && is_note_on(e)) {
      EXPECT_TRUE(programmed[channel]) << "channel " << channel;
    }
  }
}

// Through the driver: a note finds the first free voice its channel owns,
// else the first free voice of any channel, which then changes hands and
// reloads its instrument. Every melodic note of a pass must sound, and each
// part keep a voice of its own, so that instruments load only as parts come
// in, not note after note.
TEST(DemoSong, EveryMelodicNoteSoundsAndThePartsKeepTheirVoices) {
  int melodic_notes = 0;
  for (const auto& e : playing_order())
    if ((e.status & 0x0F) != kDrums && is_note_on(e)) ++melodic_notes;
  test::MusicRig rig;
  kv_song_loop(0);
  rig.play_midi(test::demo_file("TECHNO4.MID"));
  int keyed = 0, loads = 0;
  for (std::uint32_t tick = 0; tick <= assets::kSongTicks; tick += assets::kSongTicksPerQuarter) {
    rig.clear();
    rig.tick(assets::kSongTicksPerQuarter);
    for (int v : rig.keyed_on()) keyed += v < 6 ? 1 : 0;
    for (const test::OplWrite& w : rig.opl()) loads += w.reg >= 0xC0 && w.reg <= 0xC5 ? 1 : 0;
  }
  EXPECT_EQ(kv_song_busy(), 0) << "one pass played to its end";
  EXPECT_EQ(keyed, melodic_notes) << "no note dropped for want of a voice";
  EXPECT_LE(loads, 24) << "instrument loads on the six melodic voices in one pass";
}

}  // namespace
}  // namespace kova
