// Sample generation, in blocks of up to 64 samples inside one tremolo step
// (so tremolo, vibrato and every cached phase increment hold for the block,
// and keys change only between blocks). Each block first runs every
// operator's envelope over the whole block, in runs between the samples
// where the envelope clock steps (render_block); then, in passes over the
// block, the modulators of the channels that sound (those with feedback
// three at a time, each a chain from one sample to the next), their
// carriers, and in rhythm mode the percussion; the channels below hearing
// take a path of their own. The result is exactly the chip's sample by
// sample; tests hold it against a plain per-sample model.
#include <algorithm>
#include <bit>
#include <type_traits>

#include "pc/devices/opl2/opl2_chip.h"

namespace kova::opl2 {

namespace {

using Operator = Chip::Operator;

// One envelope step, for the first sample of a block: the only sample in
// which the key can differ from the stage (keys change only by register
// writes, which fall between blocks). Returns true at a key-on.
//  - Release with the key down is a key-on: attack begins from the current
//    level (at once at full level when the attack rate is 60 or more), and
//    nothing else changes in that sample; the phase restarts.
//  - Attack multiplies the distance to full level by 1 - 2^(shift - 4) per
//    step (level += ~level >> (4 - shift)); at level 0 decay begins.
//  - Decay, sustain and release add 2^(shift - 1) per step; decay hands over
//    to sustain where level / 16 reaches the sustain level; a level of 504
//    or more outside the attack drops to 511 (silent) and stays there.
//  - Without the key the stage becomes release at the end of the sample.
inline bool envelope_step(Operator& o, const std::uint8_t* shift_row) {
  const int level = o.level;
  const bool off = (level & 0x1F8) == 0x1F8;
  switch (o.stage) {
    case kRelease:
      if (o.key) {
        if (o.instant_attack) o.level = 0;
        o.stage = kAttack;
        return true;
      }
      o.level = std::uint16_t(off ? 0x1FF : level + shift_row[64 + o.rate[kRelease]]);
      return false;
    case kAttack:
      if (level == 0) {
        o.stage = kDecay;
      } else if (o.key) {
        int shift = shift_row[o.rate[kAttack]];
        if (shift) o.level = std::uint16_t(level + (~level >> (4 - shift)));
      }
      break;
    case kDecay:
      if ((level >> 4) == o.sustain) {
        o.stage = kSustain;
        if (off) o.level = 0x1FF;
      } else {
        o.level = std::uint16_t(off ? 0x1FF : level + shift_row[64 + o.rate[kDecay]]);
      }
      break;
    case kSustain:
      o.level = std::uint16_t(off ? 0x1FF : level + shift_row[64 + o.rate[kSustain]]);
      break;
  }
  if (!o.key) o.stage = kRelease;
  return false;
}

// Decay, sustain and release over samples [i, length) of a block, with the
// key agreeing with the stage. The level changes only in the samples where
// the envelope clock steps at the stage's rate, so the output attenuation is
// filled in runs between those steps. In each sample, in the chip's order:
// decay ends (without a step) where level / 16 equals the sustain level; a
// level of 504 or more drops to 511; otherwise the level takes the step.
int falling(Operator& o, int level, int base, const Chip::Block& b, int i, std::int32_t* env) {
  auto sounds_at = [base](int l) { return std::min(l + base, 0x1FF) << 3; };
  const int len = b.length;
  while (i < len) {
    if (o.stage == kDecay && (level >> 4) == o.sustain) {
      env[i++] = sounds_at(level);
      if (level >= 0x1F8) level = 0x1FF;
      o.stage = kSustain;
      continue;
    }
    if (level >= 0x1F8) {
      env[i++] = sounds_at(level);
      level = 0x1FF;
      if (o.stage == kDecay && o.sustain == 0x1F) continue;  // decay still ends at 511
      std::fill(env + i, env + len, sounds_at(level));
      break;
    }
    std::uint64_t steps = b.steps(o.rate[o.stage]) >> i;
    if (steps == 0) {  // no step left in this block: the level holds
      std::fill(env + i, env + len, sounds_at(level));
      break;
    }
    const int next = i + std::countr_zero(steps);
    std::fill(env + i, env + next + 1, sounds_at(level));
    level += b.eg_row(next)[64 + o.rate[o.stage]];
    i = next + 1;
  }
  return level;
}

// Runs an operator's envelope over a block: env[i] receives the attenuation
// it sounds at in sample i (its level before that sample's step, plus total
// level, key-scale level and tremolo, limited to 511), times 8. Returns true
// when the block begins with a key-on.
bool envelope_block(Operator& o, const Chip::Block& b, std::int32_t* env) {
  const int base = o.attenuation + (b.tremolo & o.am_mask);
  int e = o.level + base;
  env[0] = (e > 0x1FF ? 0x1FF : e) << 3;
  const bool restart = envelope_step(o, b.eg_row(0));
  // From here on the key agrees with the stage: release means key up, and
  // attack, decay and sustain mean key down.
  int level = o.level;
  int i = 1;
  if (o.stage == kAttack) {
    const int rate = o.rate[kAttack];
    for (; i < b.length; ++i) {
      e = level + base;
      env[i] = (e > 0x1FF ? 0x1FF : e) << 3;
      if (level == 0) {
        o.stage = kDecay;
        ++i;
        break;
      }
      int shift = b.eg_row(i)[rate];
      if (shift) level += ~level >> (4 - shift);
    }
  }
  if (o.stage != kAttack) level = falling(o, level, base, b, i, env);
  o.level = std::uint16_t(level);
  return restart;
}

// Waveform lookup in the log domain, attenuation added, back through the
// exponent table (negated where the waveform is). `env` is the envelope
// attenuation in log units (x 8), at most 0xFF8.
inline int operator_output(const std::uint16_t* wave, std::uint32_t phase, int env, const std::int16_t* linear) {
  return linear[wave[phase & 0x3FF] + env];
}

// The noise generator: a 23-bit shift register, x^23 + x^14 + 1, clocked
// once per operator slot (18 times per sample). `steps` <= 9 at a time.
inline std::uint32_t noise_steps(std::uint32_t x, int steps) {
  std::uint32_t fresh = (x ^ (x >> 14)) & ((1u << steps) - 1);
  return (x >> steps) | (fresh << (23 - steps));
}

}  // namespace

void Chip::generate(std::int16_t* out, std::size_t count) {
  Block b;
  b.clock = t_.eg_clock.data();
  while (count) {
    int len = int(std::min<std::uint64_t>(count, 64 - (samples_ & 63)));
    // A new tremolo depth is latched at the end of a sample: the first sample
    // after the write still has the old one.
    if (tremolo_now() != tremolo_) len = 1;
    b.length = len;
    b.tremolo = tremolo_;
    const int window = clock_window(samples_ & ~std::uint64_t(63));
    b.offset = int(samples_ & 63);
    b.rows = t_.window_rows[std::size_t(window)].data() + b.offset;
    b.window_steps = t_.window_steps[std::size_t(window)].data();
    b.in_block = len == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << len) - 1;
    std::fill(b.mix.begin(), b.mix.begin() + len, 0);
    if (still()) {
      // Nothing moves: one sample worked out in full, then the same again
      // for the rest of the block while the counters and the noise run on.
      b.length = 1;
      b.in_block = 1;
      render_block(b);
      std::fill(out, out + len, std::int16_t(std::clamp(b.mix[0], -32768, 32767)));
      if (len > 1) {
        run_noise(len - 1);
        for (Operator& o : op_) o.prev = o.out;
      }
    } else {
      render_block(b);
      for (int i = 0; i < len; ++i) out[i] = std::int16_t(std::clamp(b.mix[std::size_t(i)], -32768, 32767));
    }
    // The counters the chip steps at the end of a sample.
    samples_ += std::uint64_t(len);
    if ((samples_ & 63) == 0) tremolo_pos_ = (tremolo_pos_ + 1) % 210;
    if ((samples_ & 1023) == 0) {
      vibrato_pos_ = (vibrato_pos_ + 1) & 7;
      for (int op = 0; op < kOperators; ++op)
        if (regs_.op_vibrato(op)) update_operator_step(op);
    }
    tremolo_ = tremolo_now();
    out += len;
    count -= std::size_t(len);
  }
}

// Every operator silent for good (released to 511), no phase moving and no
// feedback: each sample is the same as the last (a silent sine still shows
// its sign), which is how an idle chip spends most of its time.
bool Chip::still() const {
  if (regs_.rhythm_mode()) return false;
  for (const Operator& o : op_)
    if (o.stage != kRelease || o.level != 0x1FF || o.key || o.step != 0) return false;
  for (const Channel& c : ch_)
    if (c.feedback_shift) return false;
  return true;
}

// What the passes over one block hand on: every operator's envelope output,
// and the outputs of the modulators that sound.
struct Chip::Scratch {
  std::int32_t env[kOperators][64];
  bool restart[kOperators];  // the block begins with a key-on
  bool audible[kOperators];  // the operator can be heard in the block
  std::int32_t mod[kChannels][64];
};

void Chip::render_block(Block& b) {
  const bool rhythm = regs_.rhythm_mode();
  Scratch w;
  // Every operator's envelope; then the channels that sound, modulators
  // first (the bass drum's beside the melodic ones), then carriers; the
  // channels below hearing on their own path.
  envelopes(0, kOperators, w, b);
  const int melodic = rhythm ? 6 : kChannels;
  int loud[kChannels];
  int count = 0;
  for (int ch = 0; ch < melodic; ++ch) {
    if (!w.audible[2 * ch] && !w.audible[2 * ch + 1]) render_quiet(ch, b, 1, ch_[std::size_t(ch)].additive);
    else loud[count++] = ch;
  }
  // The bass drum is channel 6 worked as a melodic channel whose carrier
  // alone sounds, twice (unmodulated in additive mode).
  const bool bass_drum = rhythm && (w.audible[12] || w.audible[13]);
  if (rhythm && !bass_drum) render_quiet(6, b, 2, false);
  if (bass_drum) loud[count++] = 6;
  modulators(loud, count, w, b);
  if (bass_drum) --count;
  for (int k = 0; k < count; ++k) {
    if (ch_[std::size_t(loud[k])].additive) carrier<false, 1, 1>(loud[k], w, b);
    else carrier<true, 1, 0>(loud[k], w, b);
  }
  if (bass_drum) {
    if (ch_[6].additive) carrier<false, 2, 0>(6, w, b);
    else carrier<true, 2, 0>(6, w, b);
  }
  if (rhythm) render_percussion(w, b);
  else run_noise(b.length);
}

void Chip::run_noise(int samples) {
  std::uint32_t x = noise_;
  for (int i = 0; i < samples; ++i) x = noise_steps(noise_steps(x, 9), 9);
  noise_ = x;
}

// A sounding channel is worked in two passes over the block: its modulator's
// outputs first, then its carrier, which reads them. Phases are held shifted
// to the top of 32 bits, where they wrap by themselves. A key-on restarts a
// phase after the block's first output.
namespace {
constexpr int kPhaseShift = 13;  // 19-bit phase in bits 31-13

struct PhaseRun {
  std::uint32_t phase, step;
  bool restart;
  explicit PhaseRun(const Operator& o, bool restart_now)
      : phase(o.phase << kPhaseShift), step(o.step << kPhaseShift), restart(restart_now) {}
  // The 10-bit waveform address of this sample, then the advance.
  template <bool first>
  std::uint32_t next() {
    std::uint32_t p = phase >> 22;
    if constexpr (first) phase = restart ? 0 : phase;
    phase += step;
    return p;
  }
  std::uint32_t stored() const { return phase >> kPhaseShift; }
};

// Stores an operator's last two outputs of a block of `length` samples.
void keep_outputs(Operator& o, const std::int32_t* outs, int length) {
  o.prev = length > 1 ? std::int16_t(outs[length - 2]) : o.out;
  o.out = std::int16_t(outs[length - 1]);
}
}  // namespace

// The modulator of a channel without feedback: every sample stands alone.
void Chip::plain_modulator(int ch, const Scratch& e, const Block& b, std::int32_t* outs) {
  Operator& o = op_[std::size_t(2 * ch)];
  const std::int32_t* env = e.env[2 * ch];
  const std::uint16_t* wave = o.wave;
  const std::int16_t* linear = t_.linear.data();
  PhaseRun run(o, e.restart[2 * ch]);
  outs[0] = operator_output(wave, run.next<true>(), env[0], linear);
  for (int i = 1; i < b.length; ++i) outs[i] = operator_output(wave, run.next<false>(), env[i], linear);
  o.phase = run.stored();
  keep_outputs(o, outs, b.length);
}

// The modulators of N channels with feedback, side by side: each sample
// adds the mean of the operator's last two outputs to its phase, a chain of
// two table lookups per sample that interleaving independent channels keeps
// from serialising the work.
template <int N>
void Chip::feedback_modulators(const int* channels, const Scratch& e, const Block& b, std::int32_t (*outs)[64]) {
  const std::int32_t* env[N];
  const std::uint16_t* wave[N];
  std::uint32_t phase[N], step[N];
  bool restart[N];
  int out[N], prev[N], shift[N];
  std::int32_t* dst[N];
  for (int k = 0; k < N; ++k) {
    const int ch = channels[k];
    const Operator& o = op_[std::size_t(2 * ch)];
    env[k] = e.env[2 * ch];
    wave[k] = o.wave;
    phase[k] = o.phase << kPhaseShift;
    step[k] = o.step << kPhaseShift;
    restart[k] = e.restart[2 * ch];
    out[k] = o.out;
    prev[k] = o.prev;
    shift[k] = ch_[std::size_t(ch)].feedback_shift;
    dst[k] = outs[ch];
  }
  const std::int16_t* linear = t_.linear.data();
  auto sample = [&](int i, auto first) {
    for (int k = 0; k < N; ++k) {
      const std::uint32_t p = (phase[k] >> 22) + std::uint32_t((out[k] + prev[k]) >> shift[k]);
      if constexpr (first) phase[k] = restart[k] ? 0 : phase[k];
      phase[k] += step[k];
      prev[k] = out[k];
      out[k] = operator_output(wave[k], p, env[k][i], linear);
      dst[k][i] = out[k];
    }
  };
  sample(0, std::true_type{});
  for (int i = 1; i < b.length; ++i) sample(i, std::false_type{});
  for (int k = 0; k < N; ++k) {
    Operator& o = op_[std::size_t(2 * channels[k])];
    o.phase = phase[k] >> kPhaseShift;
    o.out = std::int16_t(out[k]);
    o.prev = std::int16_t(prev[k]);
  }
}

// The carrier, phase-modulated by this sample's modulator output or (in
// additive mode) unmodulated, added to the mix `weight` times, with the
// modulator beside it `mod_weight` times (additive mode sounds both).
template <bool modulated, int weight, int mod_weight>
void Chip::carrier(int ch, const Scratch& e, Block& b) {
  Operator& o = op_[std::size_t(2 * ch + 1)];
  const std::int32_t* env = e.env[2 * ch + 1];
  const std::int32_t* mod = e.mod[ch];
  const std::uint16_t* wave = o.wave;
  const std::int16_t* linear = t_.linear.data();
  std::int32_t* mix = b.mix.data();
  PhaseRun run(o, e.restart[2 * ch + 1]);
  std::int32_t last = o.out, before = o.prev;
  auto sample = [&](int i, std::uint32_t p) {
    const int x = operator_output(wave, modulated ? p + std::uint32_t(mod[i]) : p, env[i], linear);
    mix[i] += weight * x + mod_weight * mod[i];
    before = last;
    last = x;
  };
  sample(0, run.next<true>());
  for (int i = 1; i < b.length; ++i) sample(i, run.next<false>());
  o.phase = run.stored();
  o.out = std::int16_t(last);
  o.prev = std::int16_t(before);
}

// A channel's modulator into e.mod, on its own or (with feedback) beside
// others of the list.
void Chip::modulators(const int* channels, int count, Scratch& e, const Block& b) {
  int feedback[kChannels];
  int with_feedback = 0;
  for (int k = 0; k < count; ++k) {
    if (ch_[std::size_t(channels[k])].feedback_shift) feedback[with_feedback++] = channels[k];
    else plain_modulator(channels[k], e, b, e.mod[channels[k]]);
  }
  int k = 0;
  for (; with_feedback - k >= 3; k += 3) feedback_modulators<3>(feedback + k, e, b, e.mod);
  if (with_feedback - k == 2) feedback_modulators<2>(feedback + k, e, b, e.mod);
  if (with_feedback - k == 1) feedback_modulators<1>(feedback + k, e, b, e.mod);
}

// A channel whose operators stay below hearing for the whole block (at least
// 72 dB down, so 4084 >> 12 == 0, and not in a key-on) outputs only what a
// silent operator gives: -1 in the negative half of a sine, else 0. Its
// phases still run, and feedback and modulation still move them by those
// -1s, so the sine case is worked sample by sample, without table lookups.
void Chip::render_quiet(int ch, Block& b, int carrier_weight, bool modulator_heard) {
  Operator& m = op_[std::size_t(2 * ch)];
  Operator& c = op_[std::size_t(2 * ch + 1)];
  const Channel& cc = ch_[std::size_t(ch)];
  const std::uint16_t* sine = t_.wave[0].data();
  if (m.wave != sine && c.wave != sine) {  // both give 0 throughout
    m.phase = (m.phase + m.step * std::uint32_t(b.length)) & 0x7FFFF;
    c.phase = (c.phase + c.step * std::uint32_t(b.length)) & 0x7FFFF;
    m.prev = b.length > 1 ? 0 : m.out;
    c.prev = b.length > 1 ? 0 : c.out;
    m.out = c.out = 0;
    return;
  }
  const int sine_m = m.wave == sine ? -1 : 0, sine_c = c.wave == sine ? -1 : 0;
  const int fb_shift = cc.feedback_shift, fb_mask = fb_shift ? -1 : 0, add_mask = cc.additive ? -1 : 0;
  const int heard_mask = modulator_heard ? -1 : 0;
  std::uint32_t pm = m.phase, pc = c.phase;
  int out = m.out, prev = m.prev, co = c.out, cprev = c.prev;
  if (fb_mask == 0) {  // without feedback the samples do not depend on one another
    for (int i = 0; i < b.length; ++i) {
      int o = -int((pm >> 18) & 1) & sine_m;
      int x = -int((((pc >> 9) + std::uint32_t(o & ~add_mask)) >> 9) & 1) & sine_c;
      pm = (pm + m.step) & 0x7FFFF;
      pc = (pc + c.step) & 0x7FFFF;
      b.mix[std::size_t(i)] += (o & heard_mask) + carrier_weight * x;
      prev = out;
      out = o;
      cprev = co;
      co = x;
    }
  }
  for (int i = 0; i < (fb_mask ? b.length : 0); ++i) {
    int fb = ((out + prev) >> fb_shift) & fb_mask;
    std::uint32_t xm = (pm >> 9) + std::uint32_t(fb), xc = pc >> 9;
    pm = (pm + m.step) & 0x7FFFF;
    pc = (pc + c.step) & 0x7FFFF;
    prev = out;
    out = -int((xm >> 9) & 1) & sine_m;
    cprev = co;
    co = -int(((xc + std::uint32_t(out & ~add_mask)) >> 9) & 1) & sine_c;
    b.mix[std::size_t(i)] += (out & heard_mask) + carrier_weight * co;
  }
  m.phase = pm;
  c.phase = pc;
  m.out = std::int16_t(out);
  m.prev = std::int16_t(prev);
  c.out = std::int16_t(co);
  c.prev = std::int16_t(cprev);
}

// The envelopes of operators [first, first + count) for the block. An
// operator is heard in the block if it attacks or is keyed on, or starts at
// least 72 dB up (outside the attack the level only falls, so the first
// sample is the loudest); below that, 4084 >> 12 == 0 and it outputs only
// what a silent operator gives.
void Chip::envelopes(int first, int count, Scratch& e, const Block& b) {
  constexpr int kInaudible = 0xC00;
  for (int op = first; op < first + count; ++op) {
    Operator& o = op_[std::size_t(op)];
    const bool rising = o.stage == kAttack;
    e.restart[op] = envelope_block(o, b, e.env[op]);
    e.audible[op] = rising || e.restart[op] || e.env[op][0] < kInaudible;
  }
}


// Rhythm mode: channel 6 is the bass drum (its carrier, modulated as usual);
// channel 7's operators are the hi-hat and snare drum, channel 8's the tom-tom
// and top cymbal, all unmodulated. Hi-hat, snare drum and top cymbal replace
// their phase by bits of the hi-hat's and top cymbal's phases and the noise
// bit; the tom-tom is a plain operator. Each of the five counts twice in the
// output. In slot order a sample runs BD modulator, hi-hat, tom-tom, BD
// carrier, snare drum, top cymbal, so the hi-hat sees the top cymbal's bits
// of the previous sample. The bass drum is worked with the melodic channels
// (render_block); here the other four.
//   x        = (HH bit 2 ^ HH bit 7) | (HH bit 3 ^ TC bit 5) | (TC bit 3 ^ TC bit 5)
//   hi-hat   = x in phase bit 9, low bits 0xD0 when x ^ noise, else 0x34
//   snare    = HH bit 8 in phase bit 9, HH bit 8 ^ noise in bit 8
//   cymbal   = x in phase bit 9, low bits 0x80
void Chip::render_percussion(Scratch& e, Block& b) {
  std::int32_t* mix = b.mix.data();
  // The tom-tom: channel 8's first operator, plain.
  plain_modulator(8, e, b, e.mod[8]);
  for (int i = 0; i < b.length; ++i) mix[i] += 2 * e.mod[8][i];
  // The snare drum's own phase only runs on: its output is made of the
  // hi-hat's phase and the noise.
  Operator& sd = op_[15];
  sd.phase = ((e.restart[15] ? 0 : sd.phase) + sd.step * std::uint32_t(b.length)) & 0x7FFFF;
  // Hi-hat, snare drum and top cymbal.
  Operator& hh = op_[14];
  Operator& tc = op_[17];
  PhaseRun hh_run(hh, e.restart[14]), tc_run(tc, e.restart[17]);
  const std::int32_t *hh_env = e.env[14], *sd_env = e.env[15], *tc_env = e.env[17];
  const std::uint16_t *hh_wave = hh.wave, *sd_wave = sd.wave, *tc_wave = tc.wave;
  const std::int16_t* linear = t_.linear.data();
  int hh_out = hh.out, hh_prev = hh.prev, sd_out = sd.out, sd_prev = sd.prev, tc_out = tc.out, tc_prev = tc.prev;
  std::uint32_t noise = noise_;
  std::uint32_t tc_bits = tc_bits_;
  auto sample = [&](int i, auto first) {
    // Noise as the hi-hat (slot 13) and snare drum (slot 16) find it: the
    // register shifts right, so its bit 0 after n steps is bit n now.
    const std::uint32_t hh_noise = (noise >> 13) & 1;
    const std::uint32_t sd_noise = (noise >> 16) & 1;
    noise = noise_steps(noise_steps(noise, 9), 9);

    const std::uint32_t hp = hh_run.next<decltype(first)::value>();
    const std::uint32_t h2 = (hp >> 2) & 1, h3 = (hp >> 3) & 1, h7 = (hp >> 7) & 1, h8 = (hp >> 8) & 1;
    std::uint32_t t3 = tc_bits & 1, t5 = tc_bits >> 1;
    std::uint32_t x = (h2 ^ h7) | (h3 ^ t5) | (t3 ^ t5);
    hh_prev = hh_out;
    hh_out = operator_output(hh_wave, (x << 9) | ((x ^ hh_noise) ? 0xD0 : 0x34), hh_env[i], linear);
    sd_prev = sd_out;
    sd_out = operator_output(sd_wave, (h8 << 9) | ((h8 ^ sd_noise) << 8), sd_env[i], linear);

    const std::uint32_t tp = tc_run.next<decltype(first)::value>();
    t3 = (tp >> 3) & 1;
    t5 = (tp >> 5) & 1;
    tc_bits = t3 | (t5 << 1);
    x = (h2 ^ h7) | (h3 ^ t5) | (t3 ^ t5);
    tc_prev = tc_out;
    tc_out = operator_output(tc_wave, (x << 9) | 0x80, tc_env[i], linear);

    mix[i] += 2 * (hh_out + sd_out + tc_out);
  };
  sample(0, std::true_type{});
  for (int i = 1; i < b.length; ++i) sample(i, std::false_type{});
  hh.phase = hh_run.stored();
  tc.phase = tc_run.stored();
  hh.out = std::int16_t(hh_out), hh.prev = std::int16_t(hh_prev);
  sd.out = std::int16_t(sd_out), sd.prev = std::int16_t(sd_prev);
  tc.out = std::int16_t(tc_out), tc.prev = std::int16_t(tc_prev);
  noise_ = noise;
  tc_bits_ = std::uint8_t(tc_bits);
}

}  // namespace kova::opl2
