// The OPL2's host-rate bins: closed four at a time where the processor has
// AVX2, they are the bits the plain loop gives, through loud chords, gain
// changes inside bins, horizons of every length and the ring's wrap; and at
// a host rate whose bin widths are not kept, the plain loop alone runs.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "pc/devices/opl2/opl2_synth.h"
#include "pc/machine/processor.h"

using namespace kova;

namespace {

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
  std::vector<double> got, want;
  std::int64_t taken = 0;
  // 2 s in steps of uneven length, a gain change now and then: past the
  // ring's end (0.74 s) twice.
  while (now < 2 * kTicksPerSecond) {
    now += Ticks(rng() % 40000) + 1;
    if (rng() % 8 == 0) push(now, Opl2Synth::kGainChange, 0, float(rng() % 100) / 64.0f);
    while (fast.work(now)) {
    }
    while (plain.work(now)) {
    }
    const std::int64_t done = std::min(fast.bins_done(), plain.bins_done());
    got.assign(std::size_t(done - taken), 0.0);
    want.assign(got.size(), 0.0);
    fast.take_bins(taken, got.size(), got.data());
    plain.take_bins(taken, want.size(), want.data());
    for (std::size_t i = 0; i < got.size(); ++i)
      ASSERT_EQ(std::bit_cast<std::uint64_t>(got[i]), std::bit_cast<std::uint64_t>(want[i]))
          << "bin " << taken + std::int64_t(i) << ": " << got[i] << " against " << want[i];
    taken = done;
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
