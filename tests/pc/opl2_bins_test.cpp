// The OPL2's host-rate bins: summed eight samples and closed four bins at a
// time where the processor has AVX2, they are the bits the plain loops give, through loud chords, gain
// changes inside bins, horizons of every length and the ring's wrap; and at
// a host rate whose bin widths are not kept, the plain loop alone runs.
// Writes that change nothing, taken ahead of their time, leave them as well.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "pc/devices/opl2/opl2_synth.h"
#include "pc/machine/processor.h"

using namespace kova;

namespace {

// Runs both synths up to `until` and compares the bins both have done since
// `taken` bit for bit, taking them; returns them (a's) for a look.
std::vector<double> expect_the_same_bins(Opl2Synth& a, Opl2Synth& b, Ticks until, std::int64_t& taken) {
  while (a.work(until)) {
  }
  while (b.work(until)) {
  }
  const std::int64_t done = std::min(a.bins_done(), b.bins_done());
  std::vector<double> got(std::size_t(done - taken), 0.0), want(got.size(), 0.0);
  a.take_bins(taken, got.size(), got.data());
  b.take_bins(taken, want.size(), want.data());
  for (std::size_t i = 0; i < got.size(); ++i)
    if (std::bit_cast<std::uint64_t>(got[i]) != std::bit_cast<std::uint64_t>(want[i])) {
      ADD_FAILURE() << "bin " << taken + std::int64_t(i) << ": " << got[i] << " against " << want[i];
      break;
    }
  taken = done;
  return got;
}

void expect_the_plain_loops_bits(int rate) {
  Opl2Synth fast(1000, rate, 0), plain(1000, rate, 0);
  plain.use_plain_bins();
  std::mt19937 rng(20);
  Ticks now = 1000;
  auto push = [&](Ticks when, int reg, std::uint8_t value, float gain = 0.0f) {
    ASSERT_TRUE(fast.push(when, reg, value, gain));
    ASSERT_TRUE(plain.push(when, reg, value, gain));
  };
  // Nine loud voices with feedback, the modulators at full level: samples
  // near full scale, of both signs.
  for (int v = 0; v < 9; ++v) {
    const int op = v % 3 + 8 * (v / 3);
    push(now, 0x20 + op, 0x21);
    push(now, 0x23 + op, 0x01);
    push(now, 0x40 + op, 0x00);
    push(now, 0x43 + op, 0x00);
    push(now, 0x60 + op, 0xF0);
    push(now, 0x63 + op, 0xF0);
    push(now, 0x80 + op, 0x0F);
    push(now, 0x83 + op, 0x0F);
    push(now, 0xC0 + v, 0x0E);
    push(now, 0xA0 + v, std::uint8_t(0x40 + 23 * v));
    push(now, 0xB0 + v, std::uint8_t(0x31 + (v % 4) * 4));
  }
  std::int64_t taken = 0;
  // 2 s in steps of uneven length, a gain change now and then: past the
  // ring's end (0.74 s) twice.
  while (now < 2 * kTicksPerSecond && !::testing::Test::HasFailure()) {
    now += Ticks(rng() % 40000) + 1;
    if (rng() % 8 == 0) push(now, Opl2Synth::kGainChange, 0, float(rng() % 100) / 64.0f);
    expect_the_same_bins(fast, plain, now, taken);
  }
  EXPECT_GT(taken, std::int64_t(rate));
}

}  // namespace

TEST(Opl2Bins, FourAtATimeGiveThePlainLoopsBits) {
  if (!processor_has_avx2()) GTEST_SKIP() << "this processor has no AVX2: only the plain loop runs";
  for (int rate : {44100, 100003}) {
    SCOPED_TRACE(rate);
    expect_the_plain_loops_bits(rate);
  }
}

// A driver writes many registers with what they hold already (a note's
// level, its F-number); such writes, and waveforms written while WSE is
// clear, are taken ahead of their time so as not to cut the chip's work.
// Through rewrites between changes of the same registers, key-ons, WSE and
// rhythm mode going on and off and gain changes, at times a fraction of a
// sample to a few samples apart, the bins are the bits of every write taken
// at its own time.
TEST(Opl2Bins, WritesThatChangeNothingTakenEarlyLeaveTheBins) {
  Opl2Synth early(1000, 44100, 0), on_time(1000, 44100, 0);
  on_time.apply_idle_writes_on_time();
  std::mt19937 rng(33);
  Ticks now = 1000;
  std::array<std::uint8_t, 256> held{};  // what each register was last written
  auto push = [&](int reg, std::uint8_t value, float gain = 0.0f) {
    ASSERT_TRUE(early.push(now, reg, value, gain));
    ASSERT_TRUE(on_time.push(now, reg, value, gain));
    if (reg >= 0) held[std::size_t(reg)] = value;
  };
  for (int v = 0; v < 9; ++v) {  // nine voices that sound, with feedback
    const int op = v % 3 + 8 * (v / 3);
    const int setup[][2] = {{0x20 + op, 0x21}, {0x23 + op, 0x01}, {0x60 + op, 0xF4}, {0x63 + op, 0xF4},
                            {0x80 + op, 0x35}, {0x83 + op, 0x35}, {0xC0 + v, 0x0C},  {0xA0 + v, 0x40 + 23 * v}};
    for (const auto& [reg, value] : setup) push(reg, std::uint8_t(value));
  }
  // Registers of every kind the synthesis reads (and the timers', which it
  // does not).
  std::vector<int> regs = {0x01, 0x02, 0x04, 0x08, 0xBD};
  for (int base : {0x20, 0x40, 0x60, 0x80, 0xE0})
    for (int offset = 0; offset < 0x16; ++offset) regs.push_back(base + offset);
  for (int ch = 0; ch < 9; ++ch)
    for (int base : {0xA0, 0xB0, 0xC0}) regs.push_back(base + ch);
  std::int64_t taken = 0;
  double loudest = 0.0;
  for (int step = 0; step < 6000; ++step) {
    now += Ticks(rng() % 3000) + 1;
    const int reg = regs[rng() % regs.size()];
    const unsigned kind = rng() % 16;
    if (kind < 9) {
      push(reg, held[std::size_t(reg)]);  // as it was
    } else if (kind < 15) {
      std::uint8_t value = std::uint8_t(rng());
      if (reg >= 0x40 && reg < 0x60) value &= 0x9F;  // mostly loud enough to hear
      push(reg, value);
    } else {
      push(Opl2Synth::kGainChange, 0, float(rng() % 100) / 64.0f);
    }
    if (step % 64 == 0)
      for (double v : expect_the_same_bins(early, on_time, now, taken)) loudest = std::max(loudest, std::abs(v));
    if (::testing::Test::HasFailure()) return;
  }
  expect_the_same_bins(early, on_time, now + kTicksPerSecond / 10, taken);
  EXPECT_GT(taken, 44100 / 2);
  EXPECT_GT(loudest, 0.05);  // it sounded (bins hold level x ticks)
}
