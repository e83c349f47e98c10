// The motherboard devices through their ports: 8259 pair, 8254, keyboard,
// and the BIOS services built on them.
#include <gtest/gtest.h>

#include "pc/pc.h"

using namespace kova;

namespace {

TEST(Pic, PriorityMaskAndEndOfInterrupt) {
  Machine m;
  Pic& pic = m.pic();
  m.out(0x21, 0x00);
  pic.request(3);
  pic.request(1);
  ASSERT_TRUE(pic.pending());
  EXPECT_EQ(pic.acknowledge(), 0x09);  // line 1 before line 3
  EXPECT_FALSE(pic.pending());         // 3 waits behind 1 in service
  m.out(0x20, 0x0B);                   // OCW3: read ISR
  EXPECT_EQ(m.in(0x20), 0x02);
  m.out(0x20, 0x20);  // non-specific EOI clears 1
  EXPECT_EQ(pic.acknowledge(), 0x0B);
  m.out(0x20, 0x63);  // specific EOI of level 3
  EXPECT_EQ(m.in(0x20), 0x00);
  m.out(0x21, 0x08);  // masked line stays latched but silent
  pic.request(3);
  EXPECT_FALSE(pic.pending());
  m.out(0x20, 0x0A);
  EXPECT_EQ(m.in(0x20), 0x08);
  m.out(0x21, 0x00);
  EXPECT_TRUE(pic.pending());
}

TEST(Pic, SlaveLinesCascadeThroughLineTwo) {
  Machine m;
  Pic& pic = m.pic();
  m.out(0x21, 0x00);
  m.out(0xA1, 0x00);
  pic.request(10);
  EXPECT_EQ(pic.acknowledge(), 0x72);
  EXPECT_EQ(pic.master().isr, 0x04);
  EXPECT_EQ(pic.slave().isr, 0x04);
  pic.request(0);  // higher priority than the cascade
  EXPECT_TRUE(pic.pending());
  EXPECT_EQ(pic.acknowledge(), 0x08);
  m.out(0x20, 0x20);  // clears the timer level, the higher of the two
  EXPECT_EQ(pic.master().isr, 0x04);
  m.out(0xA0, 0x62);  // specific EOI of slave level 2
  m.out(0x20, 0x20);  // and the cascade
  EXPECT_EQ(pic.master().isr, 0);
  EXPECT_EQ(pic.slave().isr, 0);
  // A dropped request before acknowledge vanishes.
  pic.request(5);
  pic.release(5);
  EXPECT_FALSE(pic.pending());
}

TEST(Pit, ChannelZeroRateFollowsTheDivisor) {
  Machine m;
  int interrupts = 0;
  FarPtr isr = m.code().add(0xE000, "count", [&](Regs&) {
    ++interrupts;
    m.out(0x20, 0x20);
  });
  m.set_vector(0x08, isr);
  m.out(0x21, 0xFE);
  m.out(0x43, 0x34);
  m.out(0x40, 0x52);
  m.out(0x40, 0x09);  // 2386: about 500 Hz
  const Ticks loaded = Pit::next_clock(m.now());
  m.sti();
  m.run_until(m.now() + kTicksPerSecond);
  EXPECT_NEAR(interrupts, 500, 1);
  // The counter latch holds the count of the latch's moment (a rate
  // generator counts 2386 down to 1), however long the reads come after it.
  m.out(0x43, 0x00);
  const std::int64_t clocks = (m.now() - loaded) / kPitTicks;
  m.spend(ticks_from_us(500));
  int lo = m.in(0x40), hi = m.in(0x40);
  EXPECT_EQ(lo | (hi << 8), 2386 - clocks % 2386);
}

TEST(Pit, ChannelTwoSquareWaveOnPort61) {
  Machine m;
  m.out(0x61, 0x03);  // gate on, speaker on
  m.out(0x43, 0xB6);
  m.out(0x42, 0xA8);
  m.out(0x42, 0x04);  // 1192: about 1 kHz
  int highs = 0, samples = 0;
  Ticks start = m.now();
  while (m.now() - start < ticks_from_ms(10)) {
    highs += (m.in(0x61) & 0x20) ? 1 : 0;
    ++samples;
  }
  EXPECT_NEAR(double(highs) / samples, 0.5, 0.05);
  EXPECT_TRUE(m.pit().speaker_level(m.pit().channel(2).start));
}

TEST(Bios, TickCountAndMidnightRollOver) {
  Pc pc;
  Machine& m = pc.machine();
  m.memory().write32(bda::kTickCount, bda::kTicksPerDay - 1);
  m.run_until(m.now() + Ticks(65536) * kPitTicks * 2);
  Regs r;
  r.ax = 0x0000;
  m.int86(0x1A, r);
  EXPECT_EQ(r.cx, 0);
  EXPECT_LE(r.dx, 1);
  EXPECT_EQ(r.al(), 1);  // midnight passed, reported once
  r.ax = 0x0000;
  m.int86(0x1A, r);
  EXPECT_EQ(r.al(), 0);
}

TEST(Bios, TimeServiceLetsPendingTicksInWithInterruptsDisabled) {
  Pc pc;
  Machine& m = pc.machine();
  m.cli();
  std::uint32_t before = pc.bios().tick_count();
  for (int i = 0; i < 20000; ++i) {
    Regs r;
    m.int86(0x1A, r);
  }
  EXPECT_GT(pc.bios().tick_count(), before);
  EXPECT_FALSE(m.interrupts_enabled());
}

TEST(Bios, ScriptedKeysReachTheKeyBuffer) {
  Pc pc;
  Machine& m = pc.machine();
  m.keyboard().press_at(ticks_from_ms(5), 'a');
  m.keyboard().press_at(ticks_from_ms(5), ' ');
  Regs r;
  r.ax = 0x0100;
  m.int86(0x16, r);
  EXPECT_TRUE(r.zero());
  m.run_until(ticks_from_ms(20));
  r.ax = 0x0100;
  m.int86(0x16, r);
  EXPECT_FALSE(r.zero());
  EXPECT_EQ(r.ax, 0x1E61);  // scan 0x1E, 'a'; still in the buffer
  EXPECT_EQ(pc.bios().keys_buffered(), 2);
  r.ax = 0x0000;
  m.int86(0x16, r);
  EXPECT_EQ(r.ax, 0x1E61);
  r.ax = 0x0000;
  m.int86(0x16, r);
  EXPECT_EQ(r.ax, 0x3920);
  // Waiting for a key that no script will ever bring stops the machine.
  r.ax = 0x0000;
  EXPECT_THROW(m.int86(0x16, r), GuestFault);
}

TEST(Machine, GuestFaultsInsteadOfUndefinedBehaviour) {
  Machine m;
  Regs r;
  m.set_vector(0x60, FarPtr(0x1234, 0x5678));
  EXPECT_THROW(m.int86(0x60, r), GuestFault);
  m.set_time_limit(ticks_from_ms(1));
  EXPECT_THROW(m.run_until(ticks_from_ms(5)), GuestFault);
}

TEST(Memory, AddressesWrapAtOneMegabyteAndRomIgnoresWrites) {
  Machine m;
  Memory& mem = m.memory();
  mem.write8(FarPtr(0xFFFF, 0x0010), 0x5A);  // linear 0x100000 wraps to 0
  EXPECT_EQ(mem.read8(0u), 0x5A);
  mem.write16(FarPtr(0x1000, 0xFFFF), 0xBEEF);  // the offset wraps inside the segment
  EXPECT_EQ(mem.read8(FarPtr(0x1000, 0xFFFF)), 0xEF);
  EXPECT_EQ(mem.read8(FarPtr(0x1000, 0x0000)), 0xBE);
  mem.write8(0xF0000u, 0x12);
  EXPECT_EQ(mem.read8(0xF0000u), 0x00);
  EXPECT_EQ(m.in(0x2A0), 0xFF);  // nothing answers there
}

}  // namespace
