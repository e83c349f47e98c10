// Register writes and the values the synthesis caches from them.
#include <algorithm>

#include "pc/devices/opl2/opl2_chip.h"

namespace kova::opl2 {

Chip::Chip() : t_(tables()) { reset(); }

void Chip::reset() {
  regs_ = Registers{};
  op_ = {};
  ch_ = {};
  samples_ = 0;
  tremolo_pos_ = 0;
  tremolo_ = 0;
  vibrato_pos_ = 0;
  noise_ = 1;  // the power-on content is unknown; any nonzero seed runs the same sequence
  tc_phase_ = 0;
  for (int op = 0; op < kOperators; ++op) {
    update_operator_rates(op);
    update_operator_level(op);
    update_operator_step(op);
  }
}

int Chip::tremolo_now() const { return tremolo_attenuation(tremolo_pos_, regs_.tremolo_deep()); }

void Chip::update_operator_rates(int op) {
  Operator& o = op_[std::size_t(op)];
  int ks = ch_[std::size_t(op / 2)].key_scale;
  if (!regs_.op_key_scale_rate(op)) ks >>= 2;
  auto rate = [ks](int r) { return std::uint8_t(r == 0 ? 0 : std::min(63, 4 * r + ks)); };
  std::uint8_t attack = rate(regs_.op_attack(op));
  // An attack rate of 60 or more jumps to full level at key-on and never steps.
  o.instant_attack = attack >= 60;
  o.rate[kAttack] = o.instant_attack ? 0 : attack;
  o.rate[kDecay] = rate(regs_.op_decay(op));
  o.rate[kSustain] = regs_.op_sustaining(op) ? 0 : rate(regs_.op_release(op));
  o.rate[kRelease] = rate(regs_.op_release(op));
  int sl = regs_.op_sustain_level(op);
  o.sustain = std::uint8_t(sl == 15 ? 31 : sl);  // SL 15 is 93 dB
}

void Chip::update_operator_level(int op) {
  Operator& o = op_[std::size_t(op)];
  const Channel& c = ch_[std::size_t(op / 2)];
  int ksl = t_.ksl[std::size_t(c.block)][std::size_t(c.fnum >> 6)] >> kKslShift[regs_.op_key_scale_level(op)];
  o.attenuation = std::uint16_t((regs_.op_total_level(op) << 2) + ksl);
  o.am_mask = regs_.op_tremolo(op) ? 0xFFFF : 0;
}

void Chip::update_operator_step(int op) {
  Operator& o = op_[std::size_t(op)];
  const Channel& c = ch_[std::size_t(op / 2)];
  const int fnum = regs_.op_vibrato(op) ? vibrato_fnum(c.fnum, vibrato_pos_, regs_.vibrato_deep()) : c.fnum;
  std::uint32_t base = std::uint32_t(fnum << c.block) >> 1;
  o.step = (base * t_.mult2[std::size_t(regs_.op_multiple(op))]) >> 1;
}

void Chip::update_channel(int ch) {
  Channel& c = ch_[std::size_t(ch)];
  c.fnum = regs_.ch_fnum(ch);
  c.block = regs_.ch_block(ch);
  c.key_scale = (c.block << 1) | ((c.fnum >> (regs_.note_select() ? 8 : 9)) & 1);
  int fb = regs_.ch_feedback(ch);
  c.feedback_shift = fb ? 9 - fb : 0;
  c.additive = regs_.ch_additive(ch);
  for (int op = 2 * ch; op < 2 * ch + 2; ++op) {
    update_operator_rates(op);
    update_operator_level(op);
    update_operator_step(op);
  }
}

void Chip::update_keys() {
  std::uint8_t drums = regs_.rhythm_mode() ? regs_.drum_keys() : 0;
  for (int op = 0; op < kOperators; ++op)
    op_[std::size_t(op)].key = regs_.ch_key_on(op / 2) || (drums & kRhythmKeyBit[op]);
}

bool Chip::write_changes_nothing(int reg, std::uint8_t value) const {
  // Everything the synthesis keeps is worked out from the registers alone
  // (and the vibrato step, which a rewrite works out again the same), so
  // writing what a register holds changes nothing.
  if ((reg & 0xE0) == 0xE0 && !regs_.waveform_select_enable()) return true;
  return regs_.raw(reg) == value;
}

void Chip::write(int reg, std::uint8_t value) {
  reg &= 0xFF;
  int group = reg & 0xE0;
  if (group >= 0x20 && group <= 0x80) {  // 0x20, 0x40, 0x60, 0x80: operator registers
    int op = operator_at_offset(reg & 0x1F);
    if (op < 0) {
      regs_.set_raw(reg, value);  // no operator there: nothing sounds different
      return;
    }
    regs_.set_raw(reg, value);
    switch (group) {
      case 0x20:
        update_operator_rates(op);
        update_operator_level(op);
        update_operator_step(op);
        break;
      case 0x40: update_operator_level(op); break;
      default: update_operator_rates(op); break;  // 0x60 and 0x80
    }
    return;
  }
  if (group == 0xE0) {
    int op = operator_at_offset(reg & 0x1F);
    if (op < 0 || !regs_.waveform_select_enable()) return;  // WSE clear: the write is dropped
    regs_.set_raw(reg, value);
    op_[std::size_t(op)].waveform = std::uint8_t(value & 3);
    op_[std::size_t(op)].wave_at = Tables::wave_at(value & 3);
    return;
  }
  regs_.set_raw(reg, value);
  if (reg == 0x08) {
    for (int ch = 0; ch < kChannels; ++ch) update_channel(ch);  // NTS moves every key-scale number
  } else if (reg == 0xBD) {
    for (int op = 0; op < kOperators; ++op) update_operator_step(op);  // vibrato depth
    update_keys();
  } else if ((reg >= 0xA0 && reg <= 0xA8) || (reg >= 0xB0 && reg <= 0xB8)) {
    update_channel(reg & 0x0F);
    if (reg >= 0xB0) update_keys();
  } else if (reg >= 0xC0 && reg <= 0xC8) {
    update_channel(reg & 0x0F);
  }
}

}  // namespace kova::opl2
