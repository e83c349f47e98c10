// The 8254's outputs as a function of time: edges on the input clock grid,
// mode 0 one-shots reloaded in flight, mode 3 square waves and count changes,
// the gate of channel 2, and IRQ 0 from channel 0.
#include "pc/machine/pit.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/machine/machine.h"

using namespace kova;

namespace {
constexpr Ticks kClock = kPitTicks;

// Every edge of channel 2's output in [from, until), as (time, level after).
std::vector<std::pair<Ticks, bool>> edges(const Pit& pit, Ticks from, Ticks until) {
  std::vector<std::pair<Ticks, bool>> out;
  for (Ticks t = pit.next_edge(2, from); t < until; t = pit.next_edge(2, t)) out.push_back({t, pit.output(2, t)});
  return out;
}

// Writes a two-byte count to channel 2; returns the time of the high byte.
Ticks load2(Machine& m, std::uint16_t count) {
  m.out(0x42, std::uint8_t(count));
  m.out(0x42, std::uint8_t(count >> 8));
  return m.now();
}
}  // namespace

TEST(Pit, SquareWaveIsHighForTheLargerHalfOfAnOddCount) {
  Machine m;
  m.out(0x61, 0x03);
  m.out(0x43, 0xB6);
  const Ticks loaded = Pit::next_clock(load2(m, 5));
  // Count 5: high 3 clocks, low 2, from the clock edge that loads it.
  auto got = edges(m.pit(), m.now(), loaded + 10 * kClock);
  std::vector<std::pair<Ticks, bool>> want = {
      {loaded + 3 * kClock, false}, {loaded + 5 * kClock, true}, {loaded + 8 * kClock, false}};
  EXPECT_EQ(got, want);
  // Port 0x61 bit 5 shows the same output.
  m.run_until(loaded + 3 * kClock + 1);
  EXPECT_EQ(m.io().read(0x61) & 0x20, 0);
  m.run_until(loaded + 5 * kClock);
  EXPECT_EQ(m.io().read(0x61) & 0x20, 0x20);
}

TEST(Pit, ModeZeroReloadedEveryTickDropsAtTheFirstByteAndRisesAfterTheCount) {
  Machine m;
  m.out(0x43, 0xB0);
  m.out(0x61, 0x03);
  EXPECT_FALSE(m.pit().output(2, m.now()));  // mode 0 starts low
  Ticks hi = load2(m, 10);
  EXPECT_EQ(m.pit().next_edge(2, m.now()), Pit::next_clock(hi) + 10 * kClock);
  m.run_until(Pit::next_clock(hi) + 20 * kClock);
  EXPECT_TRUE(m.pit().output(2, m.now()));
  // The next tick: the low byte alone pulls the output down at once.
  m.out(0x42, 3);
  const Ticks low_byte = m.now();
  EXPECT_FALSE(m.pit().output(2, low_byte));
  m.out(0x42, 0);
  EXPECT_EQ(m.pit().next_edge(2, low_byte), Pit::next_clock(m.now()) + 3 * kClock);
  // A count of 0 counts 65536 clocks: low for the whole of any short tick.
  m.run_until(m.now() + 100 * kClock);
  hi = load2(m, 0);
  EXPECT_EQ(m.pit().next_edge(2, m.now()), Pit::next_clock(hi) + 65536 * kClock);
}

TEST(Pit, NewCountOfARunningSquareWaveWaitsForTheHalfCycleEnd) {
  Machine m;
  m.out(0x61, 0x03);
  m.out(0x43, 0xB6);
  const Ticks loaded = Pit::next_clock(load2(m, 100));
  m.run_until(loaded + 20 * kClock);
  load2(m, 10);  // no control word: the high half of 50 clocks runs out first
  auto got = edges(m.pit(), m.now(), loaded + 70 * kClock);
  std::vector<std::pair<Ticks, bool>> want = {{loaded + 50 * kClock, false},
                                              {loaded + 55 * kClock, true},
                                              {loaded + 60 * kClock, false},
                                              {loaded + 65 * kClock, true}};
  EXPECT_EQ(got, want);
}

TEST(Pit, GateHoldsSquareWaveHighAndSuspendsModeZero) {
  Machine m;
  m.out(0x61, 0x03);
  m.out(0x43, 0xB6);
  load2(m, 40);
  m.run_until(m.now() + 100 * kClock);
  m.out(0x61, 0x02);  // gate off: the square wave stops high
  EXPECT_TRUE(m.pit().output(2, m.now()));
  EXPECT_EQ(m.pit().next_edge(2, m.now()), Pit::kNoEdge);
  m.out(0x61, 0x03);  // gate on: restarts with a full high half
  EXPECT_EQ(m.pit().next_edge(2, m.now()), Pit::next_clock(m.now()) + 20 * kClock);

  m.out(0x43, 0xB0);
  Ticks hi = load2(m, 10);
  m.run_until(Pit::next_clock(hi) + 4 * kClock - kIoCycleTicks);  // four clocks counted at the write
  m.out(0x61, 0x02);
  m.run_until(m.now() + 50 * kClock);
  EXPECT_FALSE(m.pit().output(2, m.now()));
  m.out(0x61, 0x03);
  // Six clocks remain from the first clock edge after the gate rose.
  EXPECT_EQ(m.pit().next_edge(2, m.now()), Pit::next_clock(m.now()) + 5 * kClock);
}

TEST(Pit, ChannelZeroRaisesIrqZeroEveryPeriodAndTakesANewCountAtItsEnd) {
  Machine m;
  std::vector<Ticks> irqs;
  m.set_vector(0x08, m.code().add(kBiosCodeSegment, "tick", [&](Regs&) {
    irqs.push_back(m.now());
    m.io().write(0x20, 0x20);
  }));
  m.out(0x43, 0x34);
  const Ticks loaded = Pit::next_clock(m.now() + kIoCycleTicks * 2);
  m.out(0x40, 0xE8);
  m.out(0x40, 0x03);  // 1000
  m.sti();
  m.run_until(loaded + 2500 * kClock);
  m.out(0x40, 0xF4);
  m.out(0x40, 0x01);  // 500, taken when the third period ends
  m.run_until(loaded + 4100 * kClock);
  std::vector<Ticks> want = {loaded + 1000 * kClock, loaded + 2000 * kClock, loaded + 3000 * kClock,
                             loaded + 3500 * kClock, loaded + 4000 * kClock};
  EXPECT_EQ(irqs, want);
}
