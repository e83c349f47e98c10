#pragma once
// A second, deliberately plain model of the YM3812 for differential tests:
// one sample at a time, the eighteen operator slots in the chip's own order,
// every value recomputed from the raw registers each time it is needed, no
// caching and no blocks. The fast core must agree with it sample for sample.
// Its ROMs and its table of frequency multiples are its own, made here from
// the published formulas and the datasheet, so that a wrong entry in the
// core's tables shows as a difference.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "pc/devices/opl2/opl2_tables.h"

namespace kova::test {

// The YM3812's two ROMs as the published decoding of the die gives them, and
// the datasheet's multiples.
struct PublishedRoms {
  // Log-sine: a quarter sine wave in 256 steps, each sampled at its middle,
  // as -log2(sin) in units of 1/256.
  static int logsin(int i) { return rom().logsin[std::size_t(i)]; }
  // Exponent: the fraction of 2^(i/256), in 10 bits.
  static int exponent(int i) { return rom().exponent[std::size_t(i)]; }
  // MULT 0 ... 15: 1/2, 1, 2 ... 10, 10, 12, 12, 15, 15, here doubled.
  static constexpr int kMultiple2[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};

  // Attenuation of waveform w at 10-bit phase p (0x1000 where it is silent),
  // and whether the output is negated there.
  struct Point {
    int attenuation;
    bool negative;
  };
  static Point wave(int w, int p) {
    const int quarter = logsin((p & 0x100) ? 255 - (p & 0xFF) : (p & 0xFF));
    const bool second_half = p & 0x200, odd_quarter = p & 0x100;
    switch (w) {
      case 0: return {quarter, second_half};
      case 1: return {second_half ? 0x1000 : quarter, false};
      case 2: return {quarter, false};
      default: return {odd_quarter ? 0x1000 : quarter, false};
    }
  }
  // The 13-bit output for an attenuation: the exponent read with the
  // complemented low byte, its hidden 1 added, shifted by the high bits,
  // and one place to the left.
  static int output(int attenuation) {
    return ((exponent((attenuation & 0xFF) ^ 0xFF) + 1024) << 1) >> (attenuation >> 8);
  }

 private:
  struct Rom {
    std::array<int, 256> logsin{}, exponent{};
  };
  static const Rom& rom() {
    static const Rom r = [] {
      Rom t;
      for (int i = 0; i < 256; ++i) {
        t.logsin[std::size_t(i)] =
            int(std::lround(-std::log2(std::sin((i + 0.5) * std::numbers::pi / 512.0)) * 256.0));
        t.exponent[std::size_t(i)] = int(std::lround((std::pow(2.0, i / 256.0) - 1.0) * 1024.0));
      }
      return t;
    }();
    return r;
  }
};

class Opl2Reference {
 public:
  void write(int reg, std::uint8_t v) {
    if ((reg & 0xE0) == 0xE0 && !(r_[1] & 0x20)) return;
    r_[std::size_t(reg)] = v;
  }

  // The envelope level of operator `op` in channel order (2 ch the
  // modulator, 2 ch + 1 the carrier), after the samples made so far.
  int envelope_level(int op) const { return slots_[std::size_t(6 * (op / 6) + (op / 2) % 3 + 3 * (op % 2))].level; }

  std::int16_t sample() {
    using namespace opl2;
    const Tables& t = tables();
    // Envelope clock of this sample.
    std::uint64_t counter = n_ < 2 ? 0 : ((n_ >> 1) - 1) & ((std::uint64_t(1) << 36) - 1);
    int add = 0;
    if (counter && std::countr_zero(counter) <= 12) add = std::countr_zero(counter) + 1;
    const auto& row = t.eg_clock[std::size_t(envelope_row(n_ & 1, add, int(counter & 3)))];
    const bool rhythm = r_[0xBD] & 0x20;
    int mix = 0;
    int slot_out[18] = {};
    for (int slot = 0; slot < 18; ++slot) {
      int offset = 8 * (slot / 6) + slot % 6;
      int ch = 3 * (slot / 6) + slot % 3;
      bool carrier = (slot % 6) >= 3;
      Slot& s = slots_[std::size_t(slot)];
      // Noise as this slot finds it; the register steps once per slot.
      int noise = int(noise_ & 1);
      noise_ = noise_step(noise_);

      int fnum = r_[std::size_t(0xA0 + ch)] | ((r_[std::size_t(0xB0 + ch)] & 3) << 8);
      int block = (r_[std::size_t(0xB0 + ch)] >> 2) & 7;
      std::uint8_t r20 = r_[std::size_t(0x20 + offset)], r40 = r_[std::size_t(0x40 + offset)];
      std::uint8_t r60 = r_[std::size_t(0x60 + offset)], r80 = r_[std::size_t(0x80 + offset)];
      bool key = r_[std::size_t(0xB0 + ch)] & 0x20;
      if (rhythm) key = key || (r_[0xBD] & kRhythmKeyBit[2 * ch + (carrier ? 1 : 0)]);
      // Envelope output of this sample.
      int ks = (block << 1) | ((fnum >> ((r_[8] & 0x40) ? 8 : 9)) & 1);
      if (!(r20 & 0x10)) ks >>= 2;
      int ksl = t.ksl[std::size_t(block)][std::size_t(fnum >> 6)] >> kKslShift[r40 >> 6];
      int trem = tremolo_attenuation(tremolo_pos_, tremolo_deep_);
      int eg_out = std::min(0x1FF, s.level + ((r40 & 0x3F) << 2) + ksl + ((r20 & 0x80) ? trem : 0));
      // Envelope step.
      bool reset = key && s.stage == kRelease;
      int reg_rate = 0;
      if (reset) reg_rate = r60 >> 4;
      else if (s.stage == kAttack) reg_rate = r60 >> 4;
      else if (s.stage == kDecay) reg_rate = r60 & 15;
      else if (s.stage == kSustain) reg_rate = (r20 & 0x20) ? 0 : (r80 & 15);
      else reg_rate = r80 & 15;
      int rate = reg_rate ? std::min(63, reg_rate * 4 + ks) : 0;
      int shift = row[std::size_t(rate)];
      int sl = r80 >> 4;
      if (sl == 15) sl = 31;
      int level = s.level;
      bool off = (s.level & 0x1F8) == 0x1F8;
      if (reset && rate >= 60) level = 0;
      if (s.stage != kAttack && !reset && off) level = 0x1FF;
      int inc = 0;
      if (s.stage == kAttack) {
        if (s.level == 0) s.stage = kDecay;
        else if (key && shift && rate < 60) inc = ~s.level >> (4 - shift);
      } else if (s.stage == kDecay && (s.level >> 4) == sl) {
        s.stage = kSustain;
      } else if (!off && !reset && shift) {
        inc = 1 << (shift - 1);
      }
      s.level = (level + inc) & 0x1FF;
      if (reset) s.stage = kAttack;
      if (!key) s.stage = kRelease;
      // Phase.
      int f = (r20 & 0x40) ? vibrato_fnum(fnum, vib_pos_, r_[0xBD] & 0x40) : fnum;
      std::uint32_t inc_phase =
          ((std::uint32_t(f << block) >> 1) * std::uint32_t(PublishedRoms::kMultiple2[r20 & 15])) >> 1;
      std::uint32_t phase = s.phase >> 9;
      if (reset) s.phase = 0;
      s.phase = (s.phase + inc_phase) & 0x7FFFF;
      if (slot == 13) hh_bits_ = phase;
      if (slot == 17 && rhythm) tc_bits_ = phase;
      // Modulation input.
      int fb = (r_[std::size_t(0xC0 + ch)] >> 1) & 7;
      bool additive = r_[std::size_t(0xC0 + ch)] & 1;
      int mod = 0;
      if (rhythm && (ch == 7 || ch == 8)) {
        mod = 0;
      } else if (!carrier) {
        mod = fb ? (s.out + s.prev) >> (9 - fb) : 0;
      } else if (!additive) {
        mod = slot_out[slot - 3];
      }
      if (rhythm) {
        auto bit = [](std::uint32_t v, int b) { return (v >> b) & 1; };
        std::uint32_t x = (bit(hh_bits_, 2) ^ bit(hh_bits_, 7)) | (bit(hh_bits_, 3) ^ bit(tc_bits_, 5)) |
                          (bit(tc_bits_, 3) ^ bit(tc_bits_, 5));
        if (slot == 13) phase = (x << 9) | ((x ^ std::uint32_t(noise)) ? 0xD0 : 0x34);
        if (slot == 16) phase = (bit(hh_bits_, 8) << 9) | ((bit(hh_bits_, 8) ^ std::uint32_t(noise)) << 8);
        if (slot == 17) phase = (x << 9) | 0x80;
      }
      // Waveform, attenuation, exponent.
      std::uint32_t p = (phase + std::uint32_t(mod)) & 0x3FF;
      int wf = r_[std::size_t(0xE0 + offset)] & 3;
      const PublishedRoms::Point w = PublishedRoms::wave(wf, int(p));
      int out = PublishedRoms::output(w.attenuation + (eg_out << 3));
      if (w.negative) out = ~out;
      s.prev = s.out;
      s.out = out;
      slot_out[slot] = out;
    }
    // Mixing.
    for (int ch = 0; ch < 9; ++ch) {
      int m = 8 * (ch / 3) + ch % 3;
      int slot_m = 6 * (ch / 3) + ch % 3;
      (void)m;
      int mo = slot_out[slot_m], co = slot_out[slot_m + 3];
      if (rhythm && ch >= 6) {
        mix += ch == 6 ? 2 * co : 2 * (mo + co);
      } else {
        mix += (r_[std::size_t(0xC0 + ch)] & 1) ? mo + co : co;
      }
    }
    // End of the sample.
    if ((n_ & 63) == 63) tremolo_pos_ = (tremolo_pos_ + 1) % kTremoloSteps;
    if ((n_ & 1023) == 1023) vib_pos_ = (vib_pos_ + 1) & 7;
    tremolo_deep_ = r_[0xBD] & 0x80;
    ++n_;
    return std::int16_t(std::clamp(mix, -32768, 32767));
  }

 private:
  struct Slot {
    std::uint32_t phase = 0;
    int level = 0x1FF;
    opl2::Stage stage = opl2::kRelease;
    int out = 0, prev = 0;
  };
  std::array<std::uint8_t, 256> r_{};
  std::array<Slot, 18> slots_{};
  std::uint64_t n_ = 0;
  int tremolo_pos_ = 0, vib_pos_ = 0;
  bool tremolo_deep_ = false;
  std::uint32_t noise_ = 1;
  std::uint32_t hh_bits_ = 0, tc_bits_ = 0;
};

}  // namespace kova::test
