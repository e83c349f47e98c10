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

TEST(Pit, GateHoldsSquareWaveHighAndSuspendsModesZeroAndFour) {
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

  // Mode 4 the same way: no strobe while the gate is low, not even when the
  // count would have run out; the one low clock comes with the rest of it.
  m.out(0x43, 0xB8);
  hi = load2(m, 10);
  const Ticks loaded = Pit::next_clock(hi);
  m.run_until(loaded + 4 * kClock - kIoCycleTicks);
  m.out(0x61, 0x02);
  for (Ticks t = m.now(); t < loaded + 50 * kClock; t += kClock / 2) {
    m.run_until(t);
    ASSERT_NE(m.io().read(0x61) & 0x20, 0) << "strobe with the gate low, clock " << (t - loaded) / kClock;
  }
  m.out(0x61, 0x03);
  const Ticks resumed = Pit::next_clock(m.now());
  EXPECT_EQ(edges(m.pit(), m.now(), resumed + 20 * kClock),
            (std::vector<std::pair<Ticks, bool>>{{resumed + 5 * kClock, false}, {resumed + 6 * kClock, true}}));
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

TEST(Pit, RateGeneratorWithACountOfOneHoldsItsOutputLowAndRaisesNoIrq) {
  Machine m;
  int irqs = 0;
  m.set_vector(0x08, m.code().add(kBiosCodeSegment, "tick", [&](Regs&) {
    ++irqs;
    m.io().write(0x20, 0x20);
  }));
  m.out(0x43, 0x34);
  m.out(0x40, 0x01);
  m.out(0x40, 0x00);  // 1: the output goes low at the load and stays low
  m.sti();
  m.run_until(m.now() + 100 * kClock);
  EXPECT_FALSE(m.pit().output(0, m.now()));
  EXPECT_EQ(m.pit().next_edge(0, m.now()), Pit::kNoEdge);
  EXPECT_EQ(irqs, 0);
}

namespace {
// Channel 2 watched through its ports at exact moments: the output in port
// 0x61 bit 5, the count through the counter latch. Every case is a fresh
// machine, so a probe never disturbs the counter it reads.
struct Probe {
  Machine m;
  Ticks loaded = 0;  // the clock edge that took the count into the counter
  // Control word, then the count in the control word's access mode; for the
  // gate-triggered modes the gate rises afterwards.
  Probe(std::uint8_t control, std::uint16_t count, bool trigger = false) {
    m.out(0x61, trigger ? 0x00 : 0x01);
    m.out(0x43, control);
    const int access = (control >> 4) & 3;
    if (access != 2) m.out(0x42, std::uint8_t(count));
    if (access != 1) m.out(0x42, std::uint8_t(count >> 8));
    if (trigger) m.out(0x61, 0x01);
    loaded = Pit::next_clock(m.now());
  }
  // In the middle of clock k after the load.
  Ticks clock(int k) const { return loaded + k * kClock + kClock / 2; }
  bool out(int k) {
    m.run_until(clock(k));
    return (m.io().read(0x61) & 0x20) != 0;
  }
  std::uint16_t count(int k) {
    m.run_until(clock(k));
    m.io().write(0x43, 0x80);
    const std::uint8_t lo = m.io().read(0x42);
    return std::uint16_t(lo | (m.io().read(0x42) << 8));
  }
};

struct Sequence {
  const char* name;
  std::uint8_t control;
  std::uint16_t count;
  bool trigger;
  std::vector<int> out;  // the output in clocks 0, 1, 2 ... after the load
  std::vector<std::uint16_t> count_read;
};
}  // namespace

// Every mode's output and count, clock by clock, as the datasheet draws them.
TEST(Pit, EachModeGivesItsOutputAndCountSequence) {
  const Sequence cases[] = {
      {"mode 0", 0xB0, 4, false, {0, 0, 0, 0, 1, 1, 1}, {4, 3, 2, 1, 0, 0xFFFF, 0xFFFE}},
      {"mode 1", 0xB2, 4, true, {0, 0, 0, 0, 1, 1, 1}, {4, 3, 2, 1, 0, 0xFFFF, 0xFFFE}},
      {"mode 2", 0xB4, 4, false, {1, 1, 1, 0, 1, 1, 1, 0}, {4, 3, 2, 1, 4, 3, 2, 1}},
      {"mode 3, even", 0xB6, 4, false, {1, 1, 0, 0, 1, 1, 0, 0}, {4, 2, 4, 2, 4, 2, 4, 2}},
      {"mode 3, odd", 0xB6, 5, false, {1, 1, 1, 0, 0, 1, 1, 1, 0, 0}, {4, 2, 0, 4, 2, 4, 2, 0, 4, 2}},
      {"mode 4", 0xB8, 4, false, {1, 1, 1, 1, 0, 1, 1}, {4, 3, 2, 1, 0, 0xFFFF, 0xFFFE}},
      {"mode 5", 0xBA, 4, true, {1, 1, 1, 1, 0, 1, 1}, {4, 3, 2, 1, 0, 0xFFFF, 0xFFFE}},
      {"mode 6 is mode 2", 0xBC, 4, false, {1, 1, 1, 0, 1, 1, 1, 0}, {4, 3, 2, 1, 4, 3, 2, 1}},
      {"mode 7 is mode 3", 0xBE, 5, false, {1, 1, 1, 0, 0, 1, 1, 1, 0, 0}, {4, 2, 0, 4, 2, 4, 2, 0, 4, 2}},
  };
  for (const Sequence& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> out(c.out.size());
    Probe first(c.control, c.count, c.trigger);
    for (int k = 0; k < int(out.size()); ++k) out[std::size_t(k)] = first.out(k);
    EXPECT_EQ(out, c.out);
    std::vector<std::uint16_t> counts(c.count_read.size());
    for (int k = 0; k < int(counts.size()); ++k)
      counts[std::size_t(k)] = Probe(c.control, c.count, c.trigger).count(k);
    EXPECT_EQ(counts, c.count_read);
  }
}

// Before their count (or their trigger) the modes hold their initial level:
// low for mode 0, high for the others; the gated one-shots wait for the gate.
TEST(Pit, OutputWaitsForTheCountAndTheOneShotsForTheirTrigger) {
  for (std::uint8_t control : {0xB0, 0xB2, 0xB4, 0xB6, 0xB8, 0xBA}) {
    SCOPED_TRACE(int(control));
    Machine m;
    m.out(0x61, 0x00);
    m.out(0x43, control);
    EXPECT_EQ((m.io().read(0x61) & 0x20) != 0, control != 0xB0);
    if (control != 0xB2 && control != 0xBA) continue;
    m.out(0x42, 3);
    m.out(0x42, 0);
    const Ticks written = m.now();
    for (int k = 0; k < 10; ++k) {
      m.run_until(written + k * kClock);
      EXPECT_NE(m.io().read(0x61) & 0x20, 0) << "no trigger yet: no pulse at clock " << k;
    }
  }
  // A second rising gate restarts a running one-shot with the whole count.
  Probe p(0xB2, 6, true);
  p.m.run_until(p.clock(3));
  p.m.out(0x61, 0x00);
  p.m.out(0x61, 0x01);
  const Ticks again = Pit::next_clock(p.m.now());
  p.m.run_until(again + 5 * kClock + kClock / 2);
  EXPECT_EQ(p.m.io().read(0x61) & 0x20, 0);
  p.m.run_until(again + 6 * kClock + kClock / 2);
  EXPECT_NE(p.m.io().read(0x61) & 0x20, 0);
}

// A falling gate drives the output of modes 2 and 3 high at once, even in
// a low phase, and holds it there with no further low clock.
TEST(Pit, LowGateHoldsTheRateAndSquareWaveOutputsHigh) {
  for (std::uint8_t control : {0xB4, 0xB6}) {
    SCOPED_TRACE(int(control));
    const int low_clock = control == 0xB4 ? 3 : 2;
    Probe p(control, 4);
    ASSERT_FALSE(p.out(low_clock));
    p.m.out(0x61, 0x00);
    EXPECT_NE(p.m.io().read(0x61) & 0x20, 0) << "at the gate's fall";
    for (int k = low_clock + 1; k < 20; ++k) EXPECT_TRUE(p.out(k)) << "clock " << k;
  }
}

// One-byte access: the other byte of the count is 0, and reads give the
// byte the access mode names.
TEST(Pit, LowOrHighByteOnlyAccess) {
  struct Case {
    const char* name;
    std::uint8_t control;  // mode 2
    std::uint16_t byte;
    int period;  // clocks, from the output's low clock
    std::uint8_t read_at_clock_2;
  } cases[] = {
      {"low byte only", 0x94, 0x0005, 5, 3},        // count 5: 5, 4, 3 ...
      {"high byte only", 0xA4, 0x0100, 256, 0x00},  // count 256: 0x100, 0xFF, 0xFE ...
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Probe p(c.control, c.byte);
    std::vector<int> lows;
    for (int k = 0; k < 2 * c.period; ++k)
      if (!p.out(k)) lows.push_back(k);
    EXPECT_EQ(lows, (std::vector<int>{c.period - 1, 2 * c.period - 1}));
    Probe q(c.control, c.byte);
    q.m.run_until(q.clock(2));
    EXPECT_EQ(q.m.io().read(0x42), c.read_at_clock_2);
  }
  // The high byte of 0x0180 read alone, and the low byte read alone.
  Probe hi(0xA4, 0x0300);
  hi.m.run_until(hi.clock(0x80));
  EXPECT_EQ(hi.m.io().read(0x42), 0x02);  // 0x0280
  Probe lo(0x94, 0x00C8);
  lo.m.run_until(lo.clock(8));
  EXPECT_EQ(lo.m.io().read(0x42), 0xC0);
}

// The latch holds the count of its own moment, not the reload and not the
// count at the read; a second latch before the read changes nothing.
TEST(Pit, CounterLatchHoldsTheCountOfItsMoment) {
  Probe p(0xB4, 1000);
  p.m.run_until(p.clock(100));
  p.m.io().write(0x43, 0x80);
  p.m.run_until(p.clock(300));
  p.m.io().write(0x43, 0x80);  // ignored: the first latch is unread
  p.m.run_until(p.clock(500));
  std::uint8_t lo = p.m.io().read(0x42);
  EXPECT_EQ(lo | (p.m.io().read(0x42) << 8), 900);
  // Read out, the latch lets go: the next read sees the counter itself.
  p.m.run_until(p.clock(600));
  lo = p.m.io().read(0x42);
  EXPECT_EQ(lo | (p.m.io().read(0x42) << 8), 400);
}

// Read-back: the status byte (output, null count, the control word's bits)
// before the count, for every channel named; channel 0 as the BIOS left it.
TEST(Pit, ReadBackLatchesStatusAndCount) {
  Machine m;
  m.out(0x61, 0x01);
  m.out(0x43, 0xB6);
  m.io().write(0x43, 0xE8);  // status of channel 2
  EXPECT_EQ(m.io().read(0x42), 0x40 | 0x80 | 0x36) << "null count until a count is loaded";
  m.out(0x42, 0x10);
  m.out(0x42, 0x00);  // 16
  const Ticks loaded = Pit::next_clock(m.now());
  m.io().write(0x43, 0xE8);
  EXPECT_EQ(m.io().read(0x42), 0xC0 | 0x36) << "written, not yet loaded";
  m.run_until(loaded + 9 * kClock + 1);  // low half, count 16 - 2
  m.io().write(0x43, 0xC8);              // status and count
  m.run_until(loaded + 30 * kClock);
  m.io().write(0x43, 0xC8);  // ignored: both still latched
  EXPECT_EQ(m.io().read(0x42), 0x36);
  EXPECT_EQ(m.io().read(0x42), 14);
  EXPECT_EQ(m.io().read(0x42), 0);
  EXPECT_EQ(m.io().read(0x42), 4) << "the counter itself again";

  // A new count for a running rate generator waits for the period's end:
  // null count until then.
  m.out(0x43, 0xB4);
  m.out(0x42, 100);
  m.out(0x42, 0);
  const Ticks period = Pit::next_clock(m.now());
  m.run_until(period + 10 * kClock);
  m.out(0x42, 50);
  m.out(0x42, 0);
  m.io().write(0x43, 0xE8);
  EXPECT_EQ(m.io().read(0x42), 0xC0 | 0x34);
  m.run_until(period + 100 * kClock + 1);
  m.io().write(0x43, 0xE8);
  EXPECT_EQ(m.io().read(0x42), 0x80 | 0x34);

  // Channel 0 (bit 1) with the count only: the BIOS's full count, mode 2.
  m.io().write(0x43, 0xE2);
  EXPECT_EQ(m.io().read(0x40), 0x80 | 0x34);
  m.io().write(0x43, 0xD2);
  const std::uint16_t want = std::uint16_t(0x10000 - (m.now() / kClock) % 0x10000);
  std::uint8_t lo = m.io().read(0x40);
  EXPECT_EQ(lo | (m.io().read(0x40) << 8), want);
}

// Port 0x61 bit 4 follows the refresh requests of channel 1: it changes
// every 18 input clocks (15.1 us).
TEST(Pit, RefreshBitTogglesEvery15Microseconds) {
  Machine m;
  std::vector<Ticks> changes;
  int last = m.io().read(0x61) & 0x10;
  for (Ticks t = 0; t < 2000 * kClock; t += kClock / 2) {
    m.run_until(t);
    const int bit = m.io().read(0x61) & 0x10;
    if (bit != last) changes.push_back(t);
    last = bit;
  }
  ASSERT_GE(changes.size(), 100u);
  for (std::size_t i = 1; i < changes.size(); ++i) EXPECT_EQ(changes[i] - changes[i - 1], 18 * kClock) << i;
}
