// The OPL2 in the virtual PC, seen through its ports: status, timers in
// virtual time, the index latch, an absent chip, and its sound on the audio bus.
#include <gtest/gtest.h>

#include "pc/opl2_support.h"
#include "pc/pc.h"

using namespace kova;

namespace {

constexpr Ticks kSample = kOplSampleTicks;

class Opl2Device : public testing::Test {
 protected:
  Machine& m() { return pc_.machine(); }
  void put(std::uint8_t reg, std::uint8_t v) {
    m().out(0x388, reg);
    m().out(0x389, v);
  }
  std::uint8_t status() { return m().in(0x388); }
  // A card without a mixer chip and without its output stage: the chip's
  // own gain is all the bus applies, and the bus carries the chip's levels.
  static PcConfig no_mixer() {
    PcConfig c;
    c.sb_mixer = false;
    c.ac_coupled_output = false;
    return c;
  }
  Pc pc_{no_mixer()};
};

TEST_F(Opl2Device, StatusAtRestAndAnAbsentChip) {
  EXPECT_EQ(status(), 0x06);
  EXPECT_EQ(m().in(0x389), 0xFF);
  PcConfig none;
  none.opl2 = false;
  Pc bare(none);
  EXPECT_EQ(bare.opl2(), nullptr);
  EXPECT_EQ(bare.machine().in(0x388), 0xFF);
  EXPECT_EQ(bare.machine().in(0x389), 0xFF);
}

TEST_F(Opl2Device, TheIndexStaysLatchedForFurtherDataWrites) {
  m().out(0x388, 0x20);
  m().out(0x389, 0x21);
  m().out(0x389, 0x01);
  EXPECT_EQ(pc_.opl2()->chip().registers().raw(0x20), 0x01);
  EXPECT_EQ(pc_.opl2()->index(), 0x20);
}

// Timer 1 counts every 4 chip samples (80.4 us) from its preset and flags
// each overflow: preset 0xC0 overflows after 64 counts, and every overflow
// reloads the preset (not 0), so the next one comes 64 counts later. A new
// preset takes over at the next reload. The first count falls on the next
// 4-sample boundary.
TEST_F(Opl2Device, TimerOneOverflowsAndReloadsItsPreset) {
  put(0x04, 0x60);
  put(0x04, 0x80);
  put(0x02, 0xC0);
  m().out(0x388, 0x04);
  m().out(0x389, 0x01);  // start timer 1, nothing masked
  const Ticks start = m().now();
  const Ticks period = 64 * 4 * kSample;  // 5.1 ms
  auto overflow_at = [&](Ticks t) {
    m().run_until(t - 5 * kSample);
    EXPECT_EQ(status(), 0x06) << "too early, before " << t;
    m().run_until(t + 4 * kSample);
    EXPECT_EQ(status(), 0xC6) << "too late, after " << t;
    put(0x04, 0x80);  // clears the flag; the timer runs on
  };
  overflow_at(start + period);
  overflow_at(start + 2 * period);
  put(0x02, 0xF0);  // 16 counts from the next reload on
  overflow_at(start + 3 * period);
  overflow_at(start + 3 * period + 16 * 4 * kSample);
  // A raised flag stays until register 4 bit 7 clears it.
  m().run_until(m().now() + 10 * period);
  EXPECT_EQ(status(), 0xC6);
}

TEST_F(Opl2Device, TimerTwoCountsEvery16SamplesAndMasksKeepFlagsDown) {
  put(0x03, 0xF0);  // 16 counts of 16 samples
  put(0x04, 0x22);  // start timer 2, masked: it runs but flags nothing
  m().run_until(m().now() + 2000 * kSample);
  EXPECT_EQ(status(), 0x06);
  put(0x04, 0x00);  // stop
  put(0x04, 0x02);  // start again, unmasked: the preset is loaded afresh
  const Ticks t = m().now();
  m().run_until(t + 239 * kSample);
  EXPECT_EQ(status(), 0x06);
  m().run_until(t + 257 * kSample);
  EXPECT_EQ(status(), 0xA6);
  put(0x04, 0x00);
  put(0x04, 0x80);
  m().run_until(m().now() + 1000 * kSample);
  EXPECT_EQ(status(), 0x06);  // stopped: no further overflow
}

// A delay loop's reads taken as one run (Machine::in_repeat) leave the chip,
// its timers and the clock as the same reads one by one do, whether the run
// is taken in one step or, with an event inside it, read by read.
TEST(Opl2DelayReads, ARunOfReadsIsTheSameReadsOneByOne) {
  Pc runs, single;
  auto start_timer = [](Machine& m) {
    m.out(0x388, 0x02);
    m.out(0x389, 0xFE);  // timer 1 overflows every 2 x 80 us, inside a long run
    m.out(0x388, 0x04);
    m.out(0x389, 0x01);
  };
  start_timer(runs.machine());
  start_timer(single.machine());
  for (int round = 0; round < 2000; ++round) {  // 90 ms: the timer interrupt comes inside some runs
    const int count = 1 + round % 90;
    const std::uint16_t port = round % 3 == 0 ? 0x389 : 0x388;
    runs.machine().in_repeat(port, count);
    for (int i = 0; i < count; ++i) single.machine().in(port);
    ASSERT_EQ(runs.machine().now(), single.machine().now()) << "round " << round;
    ASSERT_EQ(runs.machine().in(0x388), single.machine().in(0x388)) << "round " << round;
    if (round % 7 == 0) {  // clear the flag now and then, so it rises again inside a run
      runs.machine().out(0x388, 0x04);
      runs.machine().out(0x389, 0x80);
      single.machine().out(0x388, 0x04);
      single.machine().out(0x389, 0x80);
    }
  }
}

// The chip feeds the audio bus from its own sample clock: a 440 Hz note
// written through the ports sounds on the bus, scaled by the source's gain.
TEST_F(Opl2Device, NotesSoundOnTheAudioBusAtTheSourceGain) {
  MemoryAudioSink sink;
  m().audio().set_sink(&sink);
  Opl2& opl = *pc_.opl2();
  const std::uint8_t writes[][2] = {{0x01, 0x20}, {0x20, 0x21}, {0x23, 0x21}, {0x40, 0x3F}, {0x43, 0x00},
                                    {0x60, 0x00}, {0x63, 0xF0}, {0x80, 0x0F}, {0x83, 0x0F}, {0xE0, 0x02},
                                    {0xC0, 0x01}, {0xA0, 0x44}, {0xB0, 0x32}};
  for (const auto& w : writes) put(w[0], w[1]);
  const Ticks on = m().now();
  m().run_until(on + ticks_from_ms(500));
  put(0xB0, 0x12);  // key off
  m().run_until(m().now() + ticks_from_ms(100));
  opl.set_gain(0.5f);
  put(0xB0, 0x32);
  m().run_until(m().now() + ticks_from_ms(300));
  m().audio().render_until(m().now());
  EXPECT_EQ(std::int64_t(opl.chip().sample_count()), (m().now() - 1) / kSample + 1);

  const auto& s = sink.samples();
  const std::size_t rate = std::size_t(m().audio().host_rate());
  std::vector<std::int16_t> first(s.begin() + std::ptrdiff_t(rate / 20), s.begin() + std::ptrdiff_t(rate * 9 / 20));
  auto crossings = test::rising_crossings(first);
  double hz = double(crossings.size() - 1) * double(rate) / (crossings.back() - crossings.front());
  EXPECT_NEAR(hz, 440.0, 0.5);
  EXPECT_NEAR(test::peak(first), 4084 * 32767.0 / 32768.0, 30);  // box-filtered to 44.1 kHz
  std::size_t off_start = rate * 55 / 100, off_end = rate * 6 / 10;
  EXPECT_LE(test::peak(s, off_start, off_end), 1);
  EXPECT_NEAR(test::peak(s, rate * 7 / 10, rate * 9 / 10), 2042, 20);
}

// The synthesis thread makes the same samples as inline rendering: a script
// of writes at uneven times (bursts, single writes, key-ons in rhythm mode,
// gain changes from the device and the mixer chip, a burst longer than the
// write queue) gives the same bus output to the bit, run after run whatever
// the thread's timing and however far behind the present the bus renders
// (the thread is then woken for longer stretches), and the chip seen from
// the machine's thread is the same afterwards.
TEST(Opl2Threading, ThreadedAndInlineSynthesisSoundTheSame) {
  auto render = [](bool threaded, std::uint64_t& samples, int& level, Ticks flush_lag = AudioBus::kFlushLag) {
    PcConfig c;
    c.opl2_thread = threaded;
    Pc pc(c);
    Machine& m = pc.machine();
    EXPECT_EQ(pc.opl2()->threaded(), threaded && Opl2SynthThread::worthwhile());
    MemoryAudioSink sink;
    m.audio().set_sink(&sink);
    m.audio().set_flush_lag(flush_lag);
    auto put = [&m](int reg, int v, int delay_reads) {
      m.out(0x388, std::uint8_t(reg));
      m.out(0x389, std::uint8_t(v));
      for (int i = 0; i < delay_reads; ++i) m.in(0x388);
    };
    put(0x01, 0x20, 0);
    put(0xBD, 0xC0, 3);
    std::uint32_t seed = 7;
    for (int ch = 0; ch < 9; ++ch) {
      const int op = ch % 3 + 8 * (ch / 3);
      const int regs[] = {0x20 + op, 0x23 + op, 0x40 + op, 0x43 + op, 0x60 + op, 0x63 + op,
                          0x80 + op, 0x83 + op, 0xE0 + op, 0xE3 + op, 0xC0 + ch};
      for (int r : regs) {
        seed = seed * 1103515245u + 12345u;
        put(r, int(seed >> 24) & (r >= 0xE0 ? 3 : 0xFF), int(seed >> 8) % 40);
      }
    }
    for (int step = 0; step < 60; ++step) {
      for (int ch = 0; ch < 9; ++ch) {
        seed = seed * 1103515245u + 12345u;
        if ((seed >> 20) % 3 == 0) continue;
        put(0xA0 + ch, int(seed >> 24), 5);
        put(0xB0 + ch, 0x20 | int(seed >> 16) % 32, int(seed >> 8) % 80);
      }
      if (step == 30) put(0xBD, 0xFF, 10);  // rhythm mode, every drum struck
      if (step == 40) pc.opl2()->set_gain(0.3f);
      if (step == 45) {  // the mixer's FM level, between two key-ons
        m.out(0x224, 0x26);
        m.out(0x225, 0xB9);
      }
      if (step == 50) {
        for (int i = 0; i < 12000; ++i) put(0x40 + i % 22, i & 0x3F, 0);  // back to back: more than the queue holds
      }
      m.run_until(m.now() + ticks_from_us(std::int64_t(seed % 40000)));
    }
    m.audio().render_until(m.now());
    samples = pc.opl2()->chip().sample_count();
    level = pc.opl2()->chip().envelope_level(1);
    return sink.samples();
  };
  std::uint64_t inline_count = 0, threaded_count = 0;
  int inline_level = 0, threaded_level = 0;
  auto inline_out = render(false, inline_count, inline_level);
  ASSERT_GT(test::peak(inline_out), 200);
  for (int run = 0; run < 4; ++run) {
    auto threaded_out =
        render(true, threaded_count, threaded_level, run % 2 ? AudioBus::kRenderFlushLag : AudioBus::kFlushLag);
    EXPECT_EQ(threaded_out, inline_out);
    EXPECT_EQ(threaded_count, inline_count);
    EXPECT_EQ(threaded_level, inline_level);
  }
}

}  // namespace
