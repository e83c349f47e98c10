// What the YM3812 core sounds: pitch, waveforms, feedback and connection,
// key-scale level, tremolo and vibrato, rhythm mode.
#include <gtest/gtest.h>

#include <numbers>

#include "pc/opl2_support.h"

using namespace kova;
using namespace kova::test;

namespace {

constexpr double kRate = opl2::kSampleRateHz;
constexpr double kPi = std::numbers::pi;

TEST(Opl2Synthesis, FnumberX244InBlock4SoundsAt440Hz) {
  opl2::Chip chip;
  plain_carrier(chip, {});
  set_frequency(chip, 0, 0x244, 4, true);
  auto s = render(chip, 10 * opl2::kSampleRateHz);
  auto t = rising_crossings(s, 100);
  ASSERT_GT(t.size(), 4000u);
  double hz = double(t.size() - 1) * kRate / (t.back() - t.front());
  EXPECT_NEAR(hz, 440.0, 0.02);
  // A clean full-scale sine: +-4084 (the negative half one lower), nothing
  // at the harmonics.
  EXPECT_EQ(*std::max_element(s.begin(), s.end()), 4084);
  EXPECT_EQ(*std::min_element(s.begin(), s.end()), -4085);
  double fundamental = tone_magnitude(s, 440.0, 1000, 49716);
  EXPECT_NEAR(fundamental, 4084, 20);
  EXPECT_LT(tone_magnitude(s, 880.0, 1000, 49716), 0.002 * fundamental);
  EXPECT_LT(tone_magnitude(s, 1320.0, 1000, 49716), 0.002 * fundamental);
}

// F-number 512 in block 1 advances the 10-bit phase by exactly one step per
// sample, so sample k (k >= 1 after the key-on) shows phase k of a waveform.
TEST(Opl2Synthesis, TheFourWaveformsHaveTheirShapes) {
  auto ideal = [](int wave, int k) {
    double sine = 4084.0 * std::sin(2.0 * kPi * (k + 0.5) / 1024.0);
    bool second_half = k & 512, odd_quarter = k & 256;
    switch (wave) {
      case 0: return second_half ? sine - 1.0 : sine;      // negative half is the complement
      case 1: return second_half ? 0.0 : sine;             // half sine
      case 2: return std::abs(sine);                       // absolute sine
      default: return odd_quarter ? 0.0 : std::abs(sine);  // quarter pulses
    }
  };
  for (int wave = 0; wave < 4; ++wave) {
    SCOPED_TRACE(wave);
    opl2::Chip chip;
    OpSetting op;
    op.rE0 = std::uint8_t(wave);
    plain_carrier(chip, op);
    set_frequency(chip, 0, 512, 1, true);
    auto s = render(chip, 1 + 2048);
    double worst = 0;
    for (int k = 1; k <= 2048; ++k) {
      double expect = ideal(wave, k % 1024);
      if (expect == 0.0) {
        ASSERT_EQ(s[std::size_t(k)], 0) << "phase " << k % 1024;
      }
      worst = std::max(worst, std::abs(s[std::size_t(k)] - expect));
    }
    EXPECT_LE(worst, 0.003 * 4084 + 2);  // the two ROMs' rounding
  }
  // Without waveform selection enabled, writes to 0xE0-0xF5 are ignored.
  opl2::Chip chip;
  plain_carrier(chip, {});
  chip.write(0x01, 0x00);
  chip.write(0xE0 + carrier_offset(0), 0x01);
  set_frequency(chip, 0, 512, 1, true);
  auto s = render(chip, 1024);
  EXPECT_EQ(s[768], -4085);  // still a sine: the negative half sounds
  EXPECT_EQ(chip.registers().op_waveform(1), 0);
}

// F-number 512 in block 1 with MULT m turns the phase m times per 1024
// samples: the datasheet's multiples 1/2, 1, 2 ... 10, 10, 12, 12, 15, 15.
TEST(Opl2Synthesis, FrequencyMultipleScalesThePitch) {
  const double multiple[16] = {0.5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 12, 12, 15, 15};
  for (int m = 0; m < 16; ++m) {
    opl2::Chip chip;
    OpSetting op;
    op.r20 = std::uint8_t(0x20 | m);
    plain_carrier(chip, op);
    set_frequency(chip, 0, 512, 1, true);
    auto t = rising_crossings(render(chip, 16384), 1);
    ASSERT_GE(t.size(), 4u) << "MULT " << m;
    EXPECT_NEAR(double(t.size() - 1) * 1024.0 / (t.back() - t.front()), multiple[m], 0.001) << "MULT " << m;
  }
}

TEST(Opl2Synthesis, ConnectionChoosesFrequencyModulationOrTheSumOfBothOperators) {
  auto channel = [](std::uint8_t c0, const OpSetting& car) {
    opl2::Chip chip;
    chip.write(0x01, 0x20);
    set_operator(chip, modulator_offset(0), OpSetting{});
    set_operator(chip, carrier_offset(0), car);
    chip.write(0xC0, c0);
    set_frequency(chip, 0, 0x244, 4, true);
    return render(chip, 49716);
  };
  auto h = [](const std::vector<std::int16_t>& s, int n) { return tone_magnitude(s, 440.0 * n, 1000, 45000); };
  // Additive: two unmodulated sines in phase, twice full scale.
  auto sum = channel(0x01, {});
  EXPECT_NEAR(h(sum, 1), 2 * 4084, 30);
  EXPECT_LT(h(sum, 2), 10);
  // Frequency modulation by a full-level modulator (+-4 cycles of phase): the
  // carrier's energy moves into the sidebands.
  auto fm = channel(0x00, {});
  EXPECT_LE(peak(fm), 4085);
  EXPECT_LT(h(fm, 1), 0.3 * 4084);
  EXPECT_GT(h(fm, 3), 0.2 * 4084);
  // Only the carrier reaches the output in FM: a silent carrier is silence,
  // while additively the modulator alone still sounds.
  EXPECT_LE(peak(channel(0x00, silent_operator())), 1);
  EXPECT_NEAR(h(channel(0x01, silent_operator()), 1), 4084, 20);
}

// The modulator alone (additive, silent carrier): feedback phase-modulates it
// by its own output, the mean of its last two samples, scaled to pi/16 at
// FB 1 up to 4 pi at FB 7. For small depths the second harmonic is depth/2
// of the fundamental.
TEST(Opl2Synthesis, FeedbackModulatesTheModulatorByItsOwnOutput) {
  auto harmonics = [](int fb) {
    opl2::Chip chip;
    chip.write(0x01, 0x20);
    set_operator(chip, modulator_offset(0), OpSetting{});
    set_operator(chip, carrier_offset(0), silent_operator());
    chip.write(0xC0, std::uint8_t(0x01 | (fb << 1)));
    set_frequency(chip, 0, 0x244, 4, true);
    auto s = render(chip, 49716);
    return std::pair{tone_magnitude(s, 440.0, 1000, 45000), tone_magnitude(s, 880.0, 1000, 45000)};
  };
  auto [f0, h0] = harmonics(0);
  EXPECT_LT(h0 / f0, 0.002);
  auto [f1, h1] = harmonics(1);
  EXPECT_NEAR(h1 / f1, kPi / 32, 0.1 * kPi / 32);
  auto [f2, h2] = harmonics(2);
  EXPECT_NEAR(h2 / f2, kPi / 16, 0.1 * kPi / 16);
  auto [f4, h4] = harmonics(4);
  EXPECT_GT(h4 / f4, 0.35);
  auto [f7, h7] = harmonics(7);
  EXPECT_LT(f7, 0.25 * 4084);  // 4 pi: the tone breaks up into noise
}

// Key-scale level by block and the top four F-number bits, from the
// datasheet's table at 3 dB/octave (1.5 dB/oct halves it, 6 dB/oct doubles it).
TEST(Opl2Synthesis, KeyScaleLevelAttenuatesHighNotes) {
  struct Case {
    int block, fnum, ksl;
    double db;
  };
  const Case cases[] = {
      {4, 0x3FF, 1, 12.0}, {4, 0x3FF, 2, 6.0}, {4, 0x3FF, 3, 24.0}, {5, 0x0C0, 1, 7.875}, {5, 0x0C0, 2, 3.9375},
      {1, 0x3FF, 1, 3.0},  {0, 0x3FF, 3, 0.0}, {7, 0x020, 3, 0.0},  {7, 0x3FF, 1, 21.0},
  };
  auto peak_for = [](int block, int fnum, int ksl) {
    opl2::Chip chip;
    OpSetting op;
    op.r20 = 0x20;  // MULT 0: half the frequency, so block 7 still has 16 samples a cycle
    op.r40 = std::uint8_t(ksl << 6);
    plain_carrier(chip, op);
    set_frequency(chip, 0, fnum, block, true);
    return peak(render(chip, 20000), 10);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "block " << c.block << " fnum " << c.fnum << " ksl " << c.ksl);
    double att = -db(double(peak_for(c.block, c.fnum, c.ksl)) / peak_for(c.block, c.fnum, 0));
    EXPECT_NEAR(att, c.db, 0.1);
  }
}

// Tremolo: one chip-wide triangle of 210 steps of 64 samples (13440 samples,
// 3.7 Hz), 4.875 dB deep with register 0xBD bit 7, else 1.125 dB.
TEST(Opl2Synthesis, TremoloPeriodAndDepth) {
  for (bool deep : {false, true}) {
    SCOPED_TRACE(deep);
    opl2::Chip chip;
    OpSetting op;
    op.r20 = 0xA1;  // AM
    plain_carrier(chip, op);
    chip.write(0xBD, deep ? 0x80 : 0x00);
    set_frequency(chip, 0, 512, 5, true);  // 64 samples a cycle: every window holds the crest
    auto s = render(chip, 3 * 13440);
    std::vector<int> crest;
    for (std::size_t w = 0; w + 64 <= s.size(); w += 64) crest.push_back(peak(s, w, w + 64));
    auto loudest = std::max_element(crest.begin() + 1, crest.end());
    auto softest = std::min_element(crest.begin() + 1, crest.end());
    EXPECT_NEAR(db(double(*softest) / *loudest), deep ? -4.875 : -1.125, 0.05);
    EXPECT_EQ(crest[105], *softest);  // deepest half a period in, back to full after one
    EXPECT_EQ(crest[210], *loudest);
    for (std::size_t i = 1; i + 210 < crest.size(); ++i) ASSERT_EQ(crest[i], crest[i + 210]) << i;
  }
}

// Vibrato: the F-number moves by its top three bits (deep, 14 cents) or two
// (7 cents) in eight steps of 1024 samples: 8192 samples, 6.1 Hz.
TEST(Opl2Synthesis, VibratoPeriodAndDepth) {
  for (bool deep : {false, true}) {
    SCOPED_TRACE(deep);
    opl2::Chip chip;
    OpSetting op;
    op.r20 = 0x61;  // VIB
    plain_carrier(chip, op);
    chip.write(0xBD, deep ? 0x40 : 0x00);
    set_frequency(chip, 0, 0x244, 4, true);
    auto s = render(chip, 4 * 8192);
    auto t = rising_crossings(s, 1);
    std::vector<double> hz;  // mean frequency of each 1024-sample step
    for (int seg = 0; seg < 32; ++seg) {
      std::vector<double> in;
      for (double x : t)
        if (x >= seg * 1024.0 && x < (seg + 1) * 1024.0) in.push_back(x);
      hz.push_back(double(in.size() - 1) * kRate / (in.back() - in.front()));
    }
    const double swing = 440.0 * (deep ? 4.0 : 2.0) / 0x244;  // (0x244 >> 7) = 4, halved when shallow
    for (int seg = 0; seg < 24; ++seg) EXPECT_NEAR(hz[std::size_t(seg)], hz[std::size_t(seg + 8)], 0.1);
    auto [lo, hi] = std::minmax_element(hz.begin(), hz.end());
    EXPECT_NEAR(*hi - 440.0, swing, 0.1 * swing);
    EXPECT_NEAR(440.0 - *lo, swing, 0.1 * swing);
    EXPECT_EQ((hi - hz.begin()) % 8, 2);  // up, top, down, centre, down, bottom, up, centre
    EXPECT_EQ((lo - hz.begin()) % 8, 6);
  }
}

// The five percussion instruments of rhythm mode, with a set-up of their
// operators as a driver would write it.
// The five percussion instruments of rhythm mode, with a set-up of their
// operators as a driver would write it.
class Opl2Rhythm : public testing::Test {
 protected:
  static void set_up(opl2::Chip& chip) {
    const std::uint8_t setup[][2] = {
        {0x01, 0x20}, {0xA6, 0x38}, {0xB6, 0x09}, {0x50, 0x0B}, {0xC6, 0x00}, {0x70, 0xA8}, {0x90, 0x4C},
        {0x30, 0x00}, {0x53, 0x04}, {0x73, 0xD6}, {0x93, 0x4F}, {0x33, 0x00}, {0xA7, 0x03}, {0xB7, 0x0A},
        {0x51, 0x0D}, {0xC7, 0x01}, {0x71, 0xFA}, {0x91, 0x8C}, {0x31, 0x01}, {0xA8, 0x57}, {0xB8, 0x09},
        {0x52, 0x00}, {0xC8, 0x01}, {0x72, 0xF7}, {0x92, 0xB5}, {0x32, 0x04}, {0x54, 0x07}, {0x74, 0xF8},
        {0x94, 0x47}, {0x34, 0x0C}, {0x55, 0x0D}, {0x75, 0xF5}, {0x95, 0xA5}, {0x35, 0x01}};
    for (const auto& w : setup) chip.write(w[0], w[1]);
  }
  void SetUp() override { set_up(chip_); }
  opl2::Chip chip_;
};

// Silent operators still give -1 in the negative half of a sine (twice for a
// percussion instrument), so "silent" here is within 10 of zero.
TEST_F(Opl2Rhythm, EachPercussionKeySounds) {
  for (std::uint8_t key : {0x10, 0x08, 0x04, 0x02, 0x01}) {
    SCOPED_TRACE(int(key));
    opl2::Chip chip;
    set_up(chip);
    chip.write(0xBD, 0x20);
    EXPECT_LE(peak(render(chip, 2000)), 10);
    chip.write(0xBD, std::uint8_t(0x20 | key));
    EXPECT_GT(rms(render(chip, 4000)), 100.0);
  }
}

TEST_F(Opl2Rhythm, PercussionKeysNeedRhythmMode) {
  chip_.write(0xBD, 0x1F);  // all five keys, rhythm mode off
  EXPECT_LE(peak(render(chip_, 4000)), 10);
}

// The tom-tom is channel 8's modulator sounding alone, unmodulated, and
// every percussion instrument counts twice in the output: keyed by its
// rhythm bit it is exactly twice that operator keyed as a melodic channel.
TEST_F(Opl2Rhythm, TomTomIsAPlainOperatorCountedTwice) {
  for (int op : {0x10, 0x11, 0x12, 0x13, 0x14, 0x15}) chip_.write(0xE0 + op, 0x02);  // no -1 from silent ones
  chip_.write(0x75, 0x00);                                                           // the top cymbal never attacks
  opl2::Chip melodic = chip_;
  chip_.write(0xBD, 0x20 | 0x04);
  melodic.write(0xB8, 0x20 | 0x09);  // channel 8 keyed, additive: the tom-tom operator plus a silent one
  auto drum = render(chip_, 5000);
  auto tone = render(melodic, 5000);
  EXPECT_GT(peak(tone), 1000);
  for (std::size_t i = 0; i < drum.size(); ++i) ASSERT_EQ(drum[i], 2 * tone[i]) << i;
}

}  // namespace
