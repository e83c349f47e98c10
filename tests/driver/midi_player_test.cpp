// The MIDI file player, ticked by service 47 with the timer interrupt held
// off, observed as the bytes each tick sends to the MPU-401 and as the
// timer writes of tempo changes.
#include <gtest/gtest.h>

#include "tests/driver/music_rig.h"

using namespace kova;
using namespace kova::test;
using Bytes = std::vector<std::uint8_t>;

TEST(MidiPlayer, TempoSetsTheTimerDivisor) {
  struct Case {
    int division;
    std::uint32_t tempo;
    std::uint16_t divisor;
  } cases[] = {
      {96, 500000, 6190},  {480, 500000, 1230}, {7, 500000, 0x0952},  // a tick longer than 65535 us: the rate stays
      {1, 60000, 0x0952},                                             // 70980 clocks: does not fit 16 bits
      {120, 1000, 0x0952},                                            // 8 us ticks give divisor 0
  };
  for (const Case& c : cases) {
    MusicRig rig;
    rig.play_midi(midi_file(0, c.division, {Track().tempo(0, c.tempo).end(1)}));
    rig.clear();
    rig.tick();
    EXPECT_EQ(rig.call(48), c.divisor) << c.division << " ticks per quarter, " << c.tempo << " us";
    if (c.divisor != 0x0952) {
      EXPECT_EQ(rig.written(0x43), Bytes{0x34});
      EXPECT_EQ(rig.written(0x40), (Bytes{std::uint8_t(c.divisor), std::uint8_t(c.divisor >> 8)}));
      EXPECT_EQ(rig.m().pit().channel0_period(), c.divisor);
    } else {
      EXPECT_TRUE(rig.written(0x43).empty());
    }
  }
}

TEST(MidiPlayer, EventsWithDeltaZeroPlayInTheSameTick) {
  MusicRig rig;
  rig.use_mpu();
  rig.play_midi(midi_file(0, 96, {Track().on(0, 0, 60).on(0, 1, 62).on(0, 2, 64).on(3, 3, 65).end(5)}));
  const auto sent = rig.ticks_sent(5);
  EXPECT_EQ(sent[0], (Bytes{0x90, 60, 100, 0x91, 62, 100, 0x92, 64, 100}));
  EXPECT_TRUE(sent[1].empty() && sent[2].empty());
  EXPECT_EQ(sent[3], (Bytes{0x93, 65, 100}));  // delta 3: three ticks later
  EXPECT_TRUE(sent[4].empty());
}

TEST(MidiPlayer, FormatOneTracksPlayTogetherEachWithItsOwnRunningStatus) {
  MusicRig rig;
  rig.use_mpu();
  Track a, b;
  a.raw({0x00, 0x90, 60, 100}).raw({0x01, 62, 100}).raw({0x01, 64, 0}).end();
  b.raw({0x00, 0xC5, 7}).raw({0x01, 8}).raw({0x01, 0xB5, 7, 90}).raw({0x00, 10, 64}).end();
  rig.play_midi(midi_file(1, 96, {a, b}));
  const auto sent = rig.ticks_sent(3);
  EXPECT_EQ(sent[0], (Bytes{0x90, 60, 100, 0xC5, 7}));
  EXPECT_EQ(sent[1], (Bytes{0x90, 62, 100, 0xC5, 8}));
  EXPECT_EQ(sent[2], (Bytes{0x90, 64, 0, 0xB5, 7, 90, 0xB5, 10, 64}));
}

TEST(MidiPlayer, LongMetaEventsAndSysexAreSkipped) {
  MusicRig rig;
  rig.use_mpu();
  Track t;
  t.delta(0).raw({0xFF, 0x01, 0x81, 0x48});  // a text of 200 bytes, made of note-on look-alikes
  for (int i = 0; i < 200; ++i) t.raw({0x90});
  t.delta(1).raw({0xF0, 0x05, 0x43, 0x10, 0x4C, 0x00, 0xF7});
  t.delta(1).raw({0xF7, 0x02, 0x90, 0x40});
  t.on(2, 4, 70).end();
  rig.play_midi(midi_file(0, 96, {t}));
  const auto sent = rig.ticks_sent(6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(sent[i], i == 4 ? (Bytes{0x94, 70, 100}) : Bytes{}) << "tick " << i + 1;
}

TEST(MidiPlayer, LoopsRestartTheBeatCountAndStopWhenLoopingIsOff) {
  MusicRig rig;
  rig.use_mpu();
  rig.play_midi(midi_file(0, 4, {Track().on(0, 0, 60).off(8, 0, 60).end()}));
  EXPECT_EQ(kv_song_busy(), 1);
  const auto sent = rig.ticks_sent(8);
  EXPECT_EQ(sent[0], (Bytes{0x90, 60, 100}));
  EXPECT_EQ(kv_song_beat(), 2);  // ticks 4 and 8
  rig.tick();                    // tick 9: the note-off, the end of the track, and the start over
  EXPECT_EQ(rig.mpu_bytes(), (Bytes{0x80, 60, 0}));
  EXPECT_EQ(kv_song_beat(), 0);
  EXPECT_EQ(rig.music().song_restarts, 1u);
  rig.tick();  // the restarted song's first tick
  EXPECT_EQ(rig.mpu_bytes(), (Bytes{0x90, 60, 100}));

  kv_song_loop(0);
  rig.tick(8);
  EXPECT_EQ(kv_song_busy(), 0);
  EXPECT_EQ(rig.mpu_bytes(), (Bytes{0x80, 60, 0}));
  rig.tick(3);
  EXPECT_TRUE(rig.mpu_bytes().empty());
}

TEST(MidiPlayer, ResumeAfterHaltGoesOnWhereTheSongStopped) {
  MusicRig rig;
  rig.play_midi(midi_file(0, 96, {Track().on(0, 0, 60).on(4, 0, 64).end(4)}));
  rig.tick(3);
  EXPECT_EQ(rig.keyed_on(), std::vector<int>{0});
  rig.clear();
  kv_song_halt();
  EXPECT_EQ(kv_song_busy(), 0);
  EXPECT_EQ(rig.keyed_off(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));  // fm_silence
  rig.clear();
  rig.tick(10);  // halted: nothing advances
  EXPECT_TRUE(rig.opl().empty());
  kv_song_resume();
  EXPECT_EQ(kv_song_busy(), 1);
  rig.tick();
  EXPECT_TRUE(rig.keyed_on().empty());
  rig.tick();  // tick 5 of the song: delta 4 after the first note
  EXPECT_EQ(rig.keyed_on(), std::vector<int>{1});
}

TEST(MidiPlayer, RefusedImagesPlayNothing) {
  const Track t = Track().on(0, 0, 60).end();
  auto with = [&](auto change) {
    Bytes f = midi_file(1, 96, {t, t});
    change(f);
    return f;
  };
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"format 2", with([](Bytes& f) { f[9] = 2; })},
      {"no MThd", with([](Bytes& f) { f[0] = 'X'; })},
      {"second chunk not MTrk", with([&](Bytes& f) { f[14 + 8 + t.bytes.size() + 3] = 'X'; })},
      {"time-code division", with([](Bytes& f) {
         f[12] = 0xE7;
         f[13] = 0x28;
       })},
      {"division 0", with([](Bytes& f) {
         f[12] = 0;
         f[13] = 0;
       })},
  };
  for (const Case& c : cases) {
    MusicRig rig;
    rig.use_mpu();
    rig.play_midi(c.file);
    EXPECT_EQ(kv_song_busy(), 0) << c.what;
    rig.tick(3);
    EXPECT_TRUE(rig.mpu_bytes().empty()) << c.what;
  }
}

TEST(MidiPlayer, MoreThan32TracksPlayTheFirst32) {
  MusicRig rig;
  rig.use_mpu();
  std::vector<Track> tracks;
  tracks.reserve(33);
  for (int i = 0; i < 33; ++i) tracks.push_back(Track().on(0, i % 16, 20 + i).end());
  rig.play_midi(midi_file(1, 96, tracks));
  EXPECT_EQ(rig.music().track_count, 32);
  const Bytes sent = rig.ticks_sent(1)[0];
  ASSERT_EQ(sent.size(), 32u * 3);
  EXPECT_EQ(sent[31 * 3 + 1], 20 + 31);
}

// Damaged files: each ends its track where the damage begins, so the song
// ends, and nothing after the damage (here a bait note, note 99) plays.
TEST(MidiPlayer, DamagedTracksEndWithoutReadingPastTheDamage) {
  struct Case {
    const char* what;
    Bytes file;
  };
  std::vector<Case> cases;
  {  // the chunk ends in the middle of an event; the bytes after it are a valid note
    Track t = Track().on(0, 0, 60).on(1, 0, 99).end();
    Bytes f = midi_file(0, 96, {t});
    f[21] = std::uint8_t(t.bytes.size() - 6);  // the length covers the first event and half the second
    cases.push_back({"event past the chunk", f});
  }
  {  // a delta time of five bytes
    Track t = Track().on(0, 0, 60).raw({0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 99, 100}).end();
    cases.push_back({"5-byte delta time", midi_file(0, 96, {t})});
  }
  {  // a meta event longer than the whole track
    Track t = Track().on(0, 0, 60).raw({0x00, 0xFF, 0x01, 0x83, 0xFF, 0x7F}).on(0, 0, 99).end();
    cases.push_back({"meta event past the track", midi_file(0, 96, {t})});
  }
  {  // a track that begins with a data byte, after a song that left its running status at 0x90
    Track t = Track().raw({0x00, 99, 100}).on(1, 0, 99).end();
    cases.push_back({"first event without status", midi_file(0, 96, {t})});
  }
  for (const Case& c : cases) {
    MusicRig rig;
    rig.use_mpu();
    kv_song_loop(0);
    rig.play_midi(midi_file(0, 96, {Track().on(0, 0, 50).end()}), FarPtr(0x4000, 0));
    rig.tick(2);
    rig.mpu_bytes();
    rig.play_midi(c.file);
    Bytes all;
    for (const Bytes& b : rig.ticks_sent(4)) all.insert(all.end(), b.begin(), b.end());
    EXPECT_EQ(kv_song_busy(), 0) << c.what;
    for (std::size_t i = 1; i < all.size(); ++i) EXPECT_NE(all[i], 99) << c.what;
  }
}

TEST(MidiPlayer, TrackReachingTheEndOfItsSegmentStopsThere) {
  MusicRig rig;
  rig.use_mpu();
  kv_song_loop(0);
  // The chunk claims 65535 bytes from offset 22 of segment 0x3000: the
  // last meta event's length runs past the segment's end.
  Bytes f = midi_file(0, 96, {Track().on(0, 0, 60)});
  f[20] = 0xFF;
  f[21] = 0xFF;
  f.resize(0x10000, 0x00);
  const std::size_t tail = 0x10000 - 6;
  const Bytes meta = {0x00, 0xFF, 0x01, 0x8F, 0xFF, 0x7F};
  std::copy(meta.begin(), meta.end(), f.begin() + tail);
  // Everything between is delta-0 text events of length 0.
  for (std::size_t p = 26; p + 4 <= tail; p += 4) {
    f[p] = 0x00;
    f[p + 1] = 0xFF;
    f[p + 2] = 0x01;
    f[p + 3] = 0x00;
  }
  rig.put(f);
  kv_midi_start_image(FarPtr(0x3000, 0));
  rig.tick();
  EXPECT_EQ(rig.mpu_bytes(), (Bytes{0x90, 60, 100}));
  EXPECT_EQ(kv_song_busy(), 0);
}

TEST(MidiPlayer, SongAfterRhythmModeStartsWithTheShadowInRhythmMode) {
  MusicRig rig;
  rig.controller(0, 103, 1);
  rig.clear();
  rig.play_midi(midi_file(0, 96, {Track().on(0, 9, 38).end(10)}));
  std::vector<std::uint8_t> bd;
  for (const OplWrite& w : rig.opl())
    if (w.reg == 0xBD) bd.push_back(w.value);
  EXPECT_EQ(bd, Bytes{0xC0});  // the reset leaves rhythm mode on the chip only
  EXPECT_EQ(rig.fm().rhythm_shadow, 0xE0);
  rig.clear();
  rig.tick();  // the snare's toggle writes rhythm mode back
  EXPECT_EQ(rig.opl(), (std::vector<OplWrite>{{0xBD, 0xE8}}));
}
