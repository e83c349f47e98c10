// The fast core against the plain model of opl2_reference.h: the same
// register writes at the same samples give the same output, sample for
// sample, and the same envelope levels, through every register, rhythm mode
// and the LFO and envelope clocks.
#include <gtest/gtest.h>

#include <random>

#include "pc/devices/opl2/opl2_chip.h"
#include "pc/opl2_reference.h"

using namespace kova;

namespace {

// Registers that change the sound, weighted towards key and frequency traffic.
std::uint8_t pick_register(std::mt19937& rng) {
  static constexpr std::uint8_t kOperatorBases[] = {0x20, 0x40, 0x60, 0x80, 0xE0};
  static constexpr std::uint8_t kOffsets[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x08, 0x09, 0x0A,
                                              0x0B, 0x0C, 0x0D, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15};
  switch (rng() % 10) {
    case 0:
    case 1: return std::uint8_t(kOperatorBases[rng() % 5] + kOffsets[rng() % 18]);
    case 2:
    case 3: return std::uint8_t(0xB0 + rng() % 9);
    case 4: return std::uint8_t(0xA0 + rng() % 9);
    case 5: return std::uint8_t(0xC0 + rng() % 9);
    case 6: return 0xBD;
    case 7: return (rng() % 4) ? 0x01 : 0x08;
    default: return std::uint8_t(rng() % 256);  // anything, holes included
  }
}

TEST(Opl2Reference, FastCoreAgreesWithThePlainModelSampleForSample) {
  std::mt19937 rng(20240611);
  opl2::Chip chip;
  test::Opl2Reference ref;
  auto write = [&](int reg, std::uint8_t v) {
    chip.write(reg, v);
    ref.write(reg, v);
  };
  write(0x01, 0x20);
  for (int reg = 0x20; reg < 0xA0; ++reg) write(reg, std::uint8_t(rng()));
  std::vector<std::int16_t> out;
  std::int64_t n = 0, loud = 0;
  for (int round = 0; round < 1500; ++round) {
    int writes = int(rng() % 6);
    for (int w = 0; w < writes; ++w) {
      std::uint8_t reg = pick_register(rng);
      std::uint8_t v = std::uint8_t(rng());
      if (reg == 0xBD && rng() % 2) v &= 0xDF;    // rhythm mode off as often as on
      if (reg >= 0x40 && reg <= 0x55) v &= 0xCF;  // keep levels mostly audible
      write(reg, v);
    }
    std::size_t len = 1 + rng() % ((round % 10 == 0) ? 4000 : 300);
    out.resize(len);
    chip.generate(out.data(), len);
    for (std::size_t i = 0; i < len; ++i) {
      std::int16_t expect = ref.sample();
      ASSERT_EQ(out[i], expect) << "sample " << n + std::int64_t(i) << ", round " << round;
      loud += std::abs(expect) > 1000;
    }
    // The envelopes agree too, below hearing as well (an attack starts
    // from where the level is).
    for (int op = 0; op < 18; ++op)
      ASSERT_EQ(chip.envelope_level(op), ref.envelope_level(op)) << "operator " << op << ", round " << round;
    n += std::int64_t(len);
  }
  EXPECT_GT(n, 300000);
  EXPECT_GT(loud, n / 10);  // the comparison was of sound, not of silence
}

}  // namespace

namespace {

// An idle chip takes a shortcut (one sample worked out, then repeated); the
// silent sines frozen at various phases still give their -1s, and notes
// that follow the idle stretch must start from the right state.
TEST(Opl2Reference, AnIdleChipStillAgreesAndWakesUpTheSame) {
  opl2::Chip chip;
  test::Opl2Reference ref;
  auto write = [&](int reg, std::uint8_t v) {
    chip.write(reg, v);
    ref.write(reg, v);
  };
  // Compares the next n samples; returns how many were negative, -1 on a difference.
  auto compare = [&](std::size_t n) {
    std::vector<std::int16_t> out(n);
    chip.generate(out.data(), n);
    int minus = 0;
    for (std::size_t i = 0; i < n; ++i) {
      std::int16_t expect = ref.sample();
      if (out[i] != expect) {
        ADD_FAILURE() << "sample " << i << ": " << out[i] << " instead of " << expect;
        return -1;
      }
      minus += expect < 0;
    }
    return minus;
  };
  write(0x01, 0x20);
  for (int ch = 0; ch < 9; ++ch) {
    int m = 8 * (ch / 3) + ch % 3;
    for (int op : {m, m + 3}) {
      write(0x20 + op, std::uint8_t(0x21 + ch % 4));
      write(0x60 + op, 0xF4);
      write(0x80 + op, 0x0F);
    }
    write(0xC0 + ch, std::uint8_t(ch % 2 ? 0x0B : 0x00));
    write(0xA0 + ch, std::uint8_t(0x31 * (ch + 1)));
    write(0xB0 + ch, std::uint8_t(0x31 + ch % 3));
  }
  ASSERT_GE(compare(3001), 0);
  for (int ch = 0; ch < 9; ++ch) {
    write(0xB0 + ch, 0x00);  // key off, F-number 0: the phases stop where they are
    write(0xA0 + ch, 0x00);
    write(0xC0 + ch, 0x00);
  }
  ASSERT_GE(compare(2000), 0);       // the releases run out
  EXPECT_EQ(compare(20000), 20000);  // a constant small negative sum: the frozen sines' signs
  for (int ch = 0; ch < 9; ch += 2) {
    write(0xC0 + ch, 0x0E);
    write(0xA0 + ch, 0x44);
    write(0xB0 + ch, 0x32);
  }
  EXPECT_GE(compare(5000), 0);
}

}  // namespace

// The core's tables against the published ROM formulas and the datasheet's
// multiples, entry by entry; the ROMs' ends as the die shows them.
TEST(Opl2Tables, WaveformsExponentAndMultiplesAreThePublishedOnes) {
  using test::PublishedRoms;
  EXPECT_EQ(PublishedRoms::logsin(0), 2137);
  EXPECT_EQ(PublishedRoms::logsin(255), 0);
  EXPECT_EQ(PublishedRoms::exponent(0), 0);
  EXPECT_EQ(PublishedRoms::exponent(255), 1018);
  const opl2::Tables& t = opl2::tables();
  for (int w = 0; w < 4; ++w) {
    for (int p = 0; p < 1024; ++p) {
      const PublishedRoms::Point want = PublishedRoms::wave(w, p);
      const std::uint16_t got = t.wave[std::size_t(w)][std::size_t(p)];
      ASSERT_EQ(got & 0x1FFF, want.attenuation) << "waveform " << w << " phase " << p;
      ASSERT_EQ((got & 0x2000) != 0, want.negative) << "waveform " << w << " phase " << p;
    }
  }
  for (int x = 0; x < 0x2000; ++x) {
    ASSERT_EQ(t.exp_out[std::size_t(x & 0xFF)] >> (x >> 8), PublishedRoms::output(x)) << "attenuation " << x;
    ASSERT_EQ(t.linear[std::size_t(x)], PublishedRoms::output(x)) << "attenuation " << x;
    ASSERT_EQ(t.linear[std::size_t(x | 0x2000)], ~PublishedRoms::output(x)) << "negated, attenuation " << x;
  }
  for (int m = 0; m < 16; ++m) EXPECT_EQ(t.mult2[std::size_t(m)], PublishedRoms::kMultiple2[m]) << "MULT " << m;
}
