// Looping songs too short for their own start over: the start over reloads
// the song inside the timer interrupt, and a song that ends sooner than the
// least loop length waits the rest out, so that even an empty song leaves
// the program its time.
#include <gtest/gtest.h>

#include "tests/driver/music_rig.h"

using namespace kova;
using namespace kova::test;

namespace {

// Service calls the program completes in one virtual second with the timer
// interrupt on; a PC whose interrupts never leave it time stops at the time
// limit, which fails the test.
int calls_in_a_second(MusicRig& rig) {
  Machine& m = rig.m();
  m.trace_ports(false);
  m.set_time_limit(m.now() + ticks_from_seconds(3.0));
  const Ticks end = m.now() + ticks_from_seconds(1.0);
  m.sti();
  int calls = 0;
  for (; m.now() < end; ++calls) kv_song_busy();
  m.cli();
  return calls;
}

}  // namespace

TEST(SongLoop, AShortSongWaitsOutTheLeastLoopLengthBeforeItStartsOver) {
  MusicRig rig;
  // At the start-up divisor 2386 the least loop length of 16384 clocks is
  // 7 periods after the song's first tick; an empty song ends at that one.
  rig.play_midi(midi_file(1, 96, {Track().end(), Track().end()}));
  rig.tick(7);
  EXPECT_EQ(rig.music().song_restarts, 0u);
  EXPECT_EQ(kv_song_busy(), 1) << "a waiting song still plays";
  rig.tick();
  EXPECT_EQ(rig.music().song_restarts, 1u);
  rig.tick(7);
  EXPECT_EQ(rig.music().song_restarts, 1u);
  rig.tick();
  EXPECT_EQ(rig.music().song_restarts, 2u);
  // Looping turned off while it waits: the song ends at the next tick.
  rig.tick(3);
  kv_song_loop(0);
  rig.tick();
  EXPECT_EQ(kv_song_busy(), 0);
  EXPECT_EQ(rig.music().song_restarts, 2u);
}

// A tick that was still at work when the next timer interrupt came (here:
// one held pending while the program keeps interrupts off) left the program
// no time, so the start over waits for a tick that follows some.
TEST(SongLoop, AStartOverWaitsForATickThatFollowsProgramTime) {
  for (bool overran : {false, true}) {
    SCOPED_TRACE(overran ? "the tick before the end ran into the next" : "every tick on time");
    MusicRig rig;
    kv_set_output_flags(output_flag::kSpare);  // the timer interrupt leaves the song to service 47
    Track t;
    for (int i = 0; i < 7; ++i) t.on(i == 0 ? 0 : 1, 0, 60 + i);
    rig.play_midi(midi_file(0, 96, {t.end(1)}));  // notes at ticks 1 to 7, the end at tick 8
    Machine& m = rig.m();
    for (int tick = 1; tick <= 9; ++tick) {
      if (overran && tick == 7) {
        m.run_until(m.pit().channel0_next_edge() + 1);  // IRQ 0 requested, not taken
      } else {
        m.sti();  // the program takes what is pending
        m.cli();
      }
      rig.tick();
      if (tick == 8) {
        EXPECT_EQ(rig.music().song_restarts, overran ? 0u : 1u);
      }
    }
    EXPECT_EQ(rig.music().song_restarts, 1u);
  }
}

TEST(SongLoop, EmptyLoopingSongsLeaveTheProgramItsTime) {
  int alone;
  {
    MusicRig rig;
    alone = calls_in_a_second(rig);
  }
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
    bool cmf;
  } cases[] = {
      {"MIDI at 500 ticks a second", midi_file(0, 96, {Track().end()}), false},
      {"CMF at 200 ticks a second", cmf_file(0, 200, 96, Track().end()), true},
      {"CMF at 2000 ticks a second", cmf_file(4, 2000, 96, Track().end()), true},
      // Each start sets 37 ticks a second, and the first tick's tempo (15 us
      // a tick) divisor 10: that tick, requested during the reload, comes at once.
      {"CMF whose first tick sets the fastest rate", cmf_file(0, 37, 32864, Track().tempo(0, 500000).end()), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MusicRig rig;
    if (c.cmf) {
      rig.play_cmf(c.file);
    } else {
      rig.play_midi(c.file);
    }
    const int calls = calls_in_a_second(rig);
    EXPECT_GT(calls, alone / 4) << "of " << alone << " without the song";
    // Each loop lasts the least loop length (13.7 ms and up to a tick) and
    // its reload (8 ms).
    EXPECT_GE(rig.music().song_restarts, 30u);
    EXPECT_LE(rig.music().song_restarts, 73u);
    EXPECT_EQ(kv_song_busy(), 1);
  }
}
