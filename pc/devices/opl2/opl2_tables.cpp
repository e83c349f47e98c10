#include "pc/devices/opl2/opl2_tables.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace kova::opl2 {

namespace {

// Key-scale level attenuation at 3 dB/octave for block 7, by the top four
// F-number bits, in 0.375 dB units: the datasheet's table (0, 9, 12,
// 13.875 ... 21 dB). Each lower block takes 3 dB (8 units) off, down to 0.
constexpr std::uint8_t kKslBlock7[16] = {0, 24, 32, 37, 40, 43, 45, 47, 48, 50, 51, 52, 53, 54, 55, 56};

// The datasheet's frequency multiples 1/2, 1, 2 ... 10, 10, 12, 12, 15, 15, doubled.
constexpr std::uint8_t kMult2[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};

// The step exponent the envelope generator applies at one effective rate
// (0 = the register's rate is 0: no change at all) for one state of its
// clock. The generator runs on every other sample; its counter advances once
// per such pair.
//  - Rates below 48: a step lands when the counter's lowest set bit matches
//    the rate (each rate above doubles the frequency); the two low rate bits
//    add steps at the two next lower bits, so rates 4n+1..4n+3 step 5/4, 6/4
//    and 7/4 as often as rate 4n.
//  - Rates 48 and up step on every sample: exponent (rate/4 & 3) plus one
//    extra on rate&3 of every four counter values, capped at 3 (4 levels per
//    sample); rates 48-51 step by one level on alternate samples only.
std::uint8_t step_exponent(int rate, bool odd, int add, int low) {
  if (rate == 0) return 0;
  int hi = std::min(rate >> 2, 15);
  int lo = rate & 3;
  if (hi < 12) {
    if (!odd) return 0;
    switch (hi + add) {
      case 12: return 1;
      case 13: return std::uint8_t((lo >> 1) & 1);
      case 14: return std::uint8_t(lo & 1);
      default: return 0;
    }
  }
  static constexpr bool kExtra[4][4] = {{false, false, false, false},
                                        {true, false, false, false},
                                        {true, false, true, false},
                                        {true, true, true, false}};
  int s = (hi & 3) + (kExtra[lo][low] ? 1 : 0);
  if (s & 4) s = 3;
  if (s == 0) s = odd ? 1 : 0;
  return std::uint8_t(s);
}

// A sample that begins a window of each kind (clock_window).
std::uint64_t window_example(int kind) {
  return kind == 0 ? 0 : kind < 9 ? std::uint64_t(64) << (kind - 1) : 64 * 256;
}

Tables build() {
  Tables t;
  // The log-sine ROM: a quarter wave, sampled at the middle of each of its
  // 256 steps, as -log2(sin) in 4.8 fixed point (0 ... 2137).
  for (int i = 0; i < 256; ++i) {
    double s = std::sin((i + 0.5) * std::numbers::pi / 512.0);
    t.logsin[std::size_t(i)] = std::uint16_t(std::lround(-std::log2(s) * 256.0));
  }
  // The exponent ROM: the fraction of 2^(i/256) in 10 bits (0 ... 1018). The
  // chip reads it with the complemented low byte of the attenuation, adds the
  // hidden 1 and shifts right by the high bits; one more bit to the left
  // gives the 13-bit output.
  for (int i = 0; i < 256; ++i) {
    int rom = int(std::lround((std::pow(2.0, (i ^ 0xFF) / 256.0) - 1.0) * 1024.0));
    t.exp_out[std::size_t(i)] = std::uint16_t((rom + 1024) << 1);
  }
  // Negative half-waves are the bitwise complement, as the chip forms them
  // (so a silent operator still gives -1 there).
  for (int x = 0; x < 0x2000; ++x) {
    std::int16_t v = std::int16_t(t.exp_out[std::size_t(x & 0xFF)] >> (x >> 8));
    t.linear[std::size_t(x)] = v;
    t.linear[std::size_t(x | 0x2000)] = std::int16_t(~v);
  }
  for (int w = 0; w < 4; ++w) {
    const WaveShape& shape = kWaveShapes[w];
    for (int p = 0; p < 1024; ++p) {
      const int quarter = (p & shape.mirror) ? (~p & 0xFF) : (p & 0xFF);
      t.wave[std::size_t(w)][std::size_t(p)] =
          (p & shape.silent)
              ? kSilentWave
              : std::uint16_t(t.logsin[std::size_t(quarter)] | ((p & shape.negate) ? kNegatedWave : 0));
    }
    for (std::size_t j = 0; j < t.feedback_wave[0].size(); ++j)
      t.feedback_wave[std::size_t(w)][j] = t.wave[std::size_t(w)][(j - Tables::kFeedbackReach) & 1023];
  }
  for (int i = 0; i < 16; ++i) t.mult2[std::size_t(i)] = kMult2[i];
  for (int block = 0; block < 8; ++block)
    for (int f = 0; f < 16; ++f)
      t.ksl[std::size_t(block)][std::size_t(f)] = std::uint8_t(4 * std::max(0, kKslBlock7[f] - 8 * (7 - block)));
  for (int odd = 0; odd < 2; ++odd)
    for (int add = 0; add < (odd ? 14 : 1); ++add)
      for (int low = 0; low < 4; ++low) {
        auto& row = t.eg_clock[std::size_t(envelope_row(odd, add, low))];
        for (int rate = 0; rate < 64; ++rate) {
          std::uint8_t shift = step_exponent(rate, odd, add, low);
          row[std::size_t(rate)] = shift;
          row[std::size_t(64 + rate)] = std::uint8_t((1 << shift) >> 1);
        }
      }
  for (int bit = 0; bit < 23; ++bit) {
    std::uint32_t x = 1u << bit;
    for (int n = 0; n <= 64; ++n) {
      t.noise_after[std::size_t(n)][std::size_t(bit)] = x;
      for (int slot = 0; slot < 18; ++slot) x = noise_step(x);
    }
  }
  for (int kind = 0; kind < Tables::kClockWindows; ++kind) {
    const std::uint64_t first = window_example(kind);
    for (int i = 0; i < 64; ++i) {
      const int row = envelope_row_of_sample(first + std::uint64_t(i));
      t.window_rows[std::size_t(kind)][std::size_t(i)] = std::uint8_t(row);
      for (int rate = 0; rate < 64; ++rate)
        if (t.eg_clock[std::size_t(row)][std::size_t(64 + rate)])
          t.window_steps[std::size_t(kind)][std::size_t(rate)] |= std::uint64_t(1) << i;
    }
  }
  return t;
}

constexpr std::uint64_t kEgCounterMask = (std::uint64_t(1) << 36) - 1;

}  // namespace

// The envelope generator runs on odd samples; its 36-bit counter advances
// after each of them, and each pair of samples sees the counter as it was
// before the pair's odd sample began: samples 2k+2 and 2k+3 see k.
int envelope_row_of_sample(std::uint64_t s) {
  std::uint64_t counter = s < 2 ? 0 : ((s >> 1) - 1) & kEgCounterMask;
  int add = 0;
  if (counter) {
    int zeros = std::countr_zero(counter);
    add = zeros <= 12 ? zeros + 1 : 0;
  }
  return envelope_row((s & 1) != 0, add, int(counter & 3));
}

// Window 64m sees the counter at 32m - 1 (odd), then 32m, then 32m + 1 ...
// 32m + 30, whose lowest set bits are those of 1 ... 30. Only the value 32m
// tells windows apart: its lowest set bit is bit 5 + (that of m), and from
// bit 13 on the clock treats it as no bit at all. Window 0 is the exception:
// its first samples see the counter at 0. Kinds: 0 for window 0, 1-8 for bit
// 5-12, 9 for bit 13 or more (or the counter wrapping to 0).
int clock_window(std::uint64_t s) {
  const std::uint64_t m = s >> 6;
  if (m == 0) return 0;
  const std::uint64_t counter = (m << 5) & kEgCounterMask;
  if (counter == 0) return 9;
  const int bit = std::countr_zero(counter);
  return bit <= 12 ? bit - 4 : 9;
}

const Tables& tables() {
  static const Tables t = build();
  return t;
}

}  // namespace kova::opl2
