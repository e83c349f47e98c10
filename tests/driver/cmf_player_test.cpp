// The CMF player: its tick rate, its instruments, and its single event
// stream played by the same sequencer as MIDI tracks.
#include <gtest/gtest.h>

#include "tests/driver/music_rig.h"

using namespace kova;
using namespace kova::test;
using Bytes = std::vector<std::uint8_t>;

namespace {
driver::FmInstrument record(int k) {
  driver::FmInstrument r{};
  for (int i = 0; i < 11; ++i) r[std::size_t(i)] = std::uint8_t(k * 16 + i);
  return r;
}
}  // namespace

TEST(CmfPlayer, TicksPerSecondSetTheTimerAndQuarterNotesTheBeat) {
  MusicRig rig;
  rig.play_cmf(cmf_file(0, 96, 120, Track().on(0, 0, 60).end(400)));
  EXPECT_EQ(kv_song_busy(), 1);
  EXPECT_EQ(rig.call(48), 12428);  // 1193180 / 96
  EXPECT_EQ(rig.m().pit().channel0_period(), 12428u);
  EXPECT_EQ(rig.written(0x40), (Bytes{12428 & 0xFF, 12428 >> 8}));
  rig.tick(119);
  EXPECT_EQ(kv_song_beat(), 0);
  rig.tick();
  EXPECT_EQ(kv_song_beat(), 1);
  rig.tick(240);
  EXPECT_EQ(kv_song_beat(), 3);
}

TEST(CmfPlayer, InstrumentsReplaceTheFirstPrograms) {
  for (int n : {0, 16, 130}) {
    MusicRig rig;
    const driver::FmInstrumentTable before = rig.fm().fm_instruments;
    rig.play_cmf(cmf_file(n, 96, 120, Track().end(10)));
    for (int p = 0; p < 128; ++p) {
      const driver::FmInstrument wanted = p < n ? record(p) : before[std::size_t(p)];
      EXPECT_EQ(rig.fm().fm_instruments[std::size_t(p)], wanted) << n << " instruments, program " << p;
    }
  }
}

TEST(CmfPlayer, EventsPlayAsOneTrackWhateverTheVersion) {
  MusicRig rig;
  rig.use_mpu();
  rig.play_cmf(cmf_file(2, 200, 48, Track().on(1, 0, 60).raw({0x00, 62, 90}).on(2, 11, 36).end(5), 0x0BAD));
  const auto sent = rig.ticks_sent(4);
  EXPECT_TRUE(sent[0].empty());
  EXPECT_EQ(sent[1], (Bytes{0x90, 60, 100, 0x90, 62, 90}));
  EXPECT_TRUE(sent[2].empty());
  EXPECT_EQ(sent[3], (Bytes{0x9B, 36, 100}));
}

TEST(CmfPlayer, LoopingSongReloadsItsInstrumentsAtEveryStart) {
  MusicRig rig;
  rig.play_cmf(cmf_file(4, 96, 120, Track().on(0, 0, 60).end(3)));
  std::vector<std::uint8_t> ibk(4 + 16 * 128, 0x55);
  FarPtr bank = rig.put(ibk, FarPtr(0x5000, 0));
  rig.call(57, 0, 0, bank.segment, bank.offset);
  EXPECT_EQ(rig.fm().fm_instruments[3][0], 0x55);
  rig.tick(4);  // the end of the song, which starts it over
  EXPECT_EQ(rig.music().song_restarts, 1u);
  EXPECT_EQ(rig.fm().fm_instruments[3], record(3));
  EXPECT_EQ(rig.fm().fm_instruments[4][0], 0x55);
}

TEST(CmfPlayer, RefusedImages) {
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"no CTMF",
       [] {
         Bytes f = cmf_file(1, 96, 120, Track().on(0, 0, 60).end());
         f[3] = 'X';
         return f;
       }()},
      {"18 ticks per second", cmf_file(1, 18, 120, Track().on(0, 0, 60).end())},
      {"0 ticks per second", cmf_file(1, 0, 120, Track().on(0, 0, 60).end())},
  };
  for (const Case& c : cases) {
    MusicRig rig;
    rig.play_cmf(c.file);
    EXPECT_EQ(kv_song_busy(), 0) << c.what;
    EXPECT_EQ(rig.call(48), 0x0952) << c.what;
  }
  MusicRig rig;
  rig.play_cmf(cmf_file(0, 19, 120, Track().end()));
  EXPECT_EQ(rig.call(48), 62798);  // the slowest rate the timer can count
}
