// Sample generation, in blocks of up to 64 samples inside one tremolo step
// (so tremolo, vibrato and every cached phase increment hold for the block,
// and keys change only between blocks). Each block first runs every
// operator's envelope over the whole block, in runs between the samples
// where the envelope clock steps; then, in passes over arrays of the block's
// samples, the modulators of the channels that sound (those with feedback
// side by side in lanes, each a chain from one sample to the next), their
// carriers three at a time, and in rhythm mode the percussion; the channels
// below hearing take a path of their own. Each pass works out its inputs
// (phase, modulation, envelope) a vector at a time and then looks them up
// in the waveform and exponent tables. The result is exactly the chip's,
// sample by sample; tests hold both compiled forms against a plain
// per-sample model.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#include "pc/devices/opl2/opl2_chip.h"
#include "pc/machine/processor.h"

#if KOVA_AVX512_FORMS
#include <immintrin.h>
#endif

namespace kova::opl2 {

namespace {

bool processor_runs(RenderPath path) {
  switch (path) {
    case RenderPath::avx2: return processor_has_avx2();
    case RenderPath::avx512: return processor_has_avx512();
    default: return true;
  }
}

std::atomic<RenderPath>& chosen_path() {
  static std::atomic<RenderPath> path{processor_runs(RenderPath::avx512) ? RenderPath::avx512
                                      : processor_runs(RenderPath::avx2) ? RenderPath::avx2
                                                                         : RenderPath::portable};
  return path;
}

}  // namespace

bool render_path_available(RenderPath path) { return processor_runs(path); }

RenderPath render_path() { return chosen_path().load(std::memory_order_relaxed); }

bool set_render_path(RenderPath path) {
  if (!processor_runs(path)) return false;
  chosen_path().store(path, std::memory_order_relaxed);
  return true;
}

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
    case kSustain: o.level = std::uint16_t(off ? 0x1FF : level + shift_row[64 + o.rate[kSustain]]); break;
  }
  if (!o.key) o.stage = kRelease;
  return false;
}

// Fills env[from, to) with `value`, sixteen entries at a time (one or two
// vector stores): it may write up to fifteen entries past `to`, which the
// next run of the block (or the row's slack) takes.
inline void fill_run(std::uint16_t* env, int from, int to, int value) {
  for (int j = from; j < to; j += 16)
    for (int u = 0; u < 16; ++u) env[j + u] = std::uint16_t(value);
}

// The attenuation an envelope level sounds at: plus total level, key-scale
// level and tremolo (`base`), limited to 511, times 8.
inline int sounds_at(int level, int base) { return std::min(level + base, 0x1FF) << 3; }

// The attack over samples [i, length) of a block, with the key down. The
// level changes only in the samples where the envelope clock steps at the
// attack rate, so the output is filled in runs between those steps. In each
// sample: at level 0 decay begins (without a step); otherwise the level
// takes the step. Returns the first sample after the attack (length if it
// lasts the block).
int rising(Operator& o, int& level, int base, const Chip::Block& b, int i, std::uint16_t* env) {
  const int len = b.length, rate = o.rate[kAttack];
  while (i < len) {
    if (level == 0) {
      env[i] = std::uint16_t(sounds_at(0, base));
      o.stage = kDecay;
      return i + 1;
    }
    const std::uint64_t steps = b.steps(rate) >> i;
    if (steps == 0) {  // no step left in this block: the level holds
      fill_run(env, i, len, sounds_at(level, base));
      return len;
    }
    const int next = i + std::countr_zero(steps);
    fill_run(env, i, next + 1, sounds_at(level, base));
    level += ~level >> (4 - b.eg_row(next)[rate]);
    i = next + 1;
  }
  return i;
}

// Decay, sustain and release over samples [i, length) of a block, with the
// key agreeing with the stage, in runs between the envelope clock's steps at
// the stage's rate. In each sample, in the chip's order: decay ends (without
// a step) where level / 16 equals the sustain level; a level of 504 or more
// drops to 511; otherwise the level takes the step.
int falling(Operator& o, int level, int base, const Chip::Block& b, int i, std::uint16_t* env) {
  const int len = b.length;
  while (i < len) {
    if (o.stage == kDecay && (level >> 4) == o.sustain) {
      env[i++] = std::uint16_t(sounds_at(level, base));
      if (level >= 0x1F8) level = 0x1FF;
      o.stage = kSustain;
      continue;
    }
    if (level >= 0x1F8) {
      env[i++] = std::uint16_t(sounds_at(level, base));
      level = 0x1FF;
      if (o.stage == kDecay && o.sustain == 0x1F) continue;  // decay still ends at 511
      fill_run(env, i, len, sounds_at(level, base));
      break;
    }
    std::uint64_t steps = b.steps(o.rate[o.stage]) >> i;
    if (steps == 0) {  // no step left in this block: the level holds
      fill_run(env, i, len, sounds_at(level, base));
      break;
    }
    const int next = i + std::countr_zero(steps);
    fill_run(env, i, next + 1, sounds_at(level, base));
    level += b.eg_row(next)[64 + o.rate[o.stage]];
    i = next + 1;
  }
  return level;
}

// What is added to an operator's envelope level throughout a block.
inline int block_base(const Operator& o, const Chip::Block& b) { return o.attenuation + (b.tremolo & o.am_mask); }

// Runs an operator's envelope over a block: env[i] receives the attenuation
// it sounds at in sample i (its level before that sample's step, see
// sounds_at). Returns true when the block begins with a key-on.
bool envelope_block(Operator& o, const Chip::Block& b, std::uint16_t* env) {
  const int base = block_base(o, b);
  // Most blocks: the key agrees with the stage, no attack, and the level
  // holds throughout: no step of the stage's rate falls in the block and
  // nothing ends (a level of 511 only stays where it is).
  if (o.key == (o.stage != kRelease) && o.stage != kAttack &&
      ((o.level < 0x1F8 && b.steps(o.rate[o.stage]) == 0 && !(o.stage == kDecay && (o.level >> 4) == o.sustain)) ||
       (o.level == 0x1FF && o.stage != kDecay))) {
    fill_run(env, 0, b.length, sounds_at(o.level, base));
    return false;
  }
  env[0] = std::uint16_t(sounds_at(o.level, base));
  const bool restart = envelope_step(o, b.eg_row(0));
  // From here on the key agrees with the stage: release means key up, and
  // attack, decay and sustain mean key down.
  int level = o.level;
  int i = 1;
  if (o.stage == kAttack) i = rising(o, level, base, b, i, env);
  if (o.stage != kAttack) level = falling(o, level, base, b, i, env);
  o.level = std::uint16_t(level);
  return restart;
}

// Waveform lookup in the log domain, attenuation added, back through the
// exponent table (negated where the waveform is). `in` holds the place in
// the waveform tables (Tables::wave_at plus the phase) in its low 16 bits
// and the envelope attenuation in log units (x 8, at most 0xFF8) above.
inline int lookup(const std::uint16_t* wave, std::uint32_t in, const std::int16_t* linear) {
  return linear[std::size_t(wave[in & 0xFFFF]) + std::size_t(in >> 16)];
}

// The passes that work whole vectors run over a block's samples rounded up
// to a multiple of 8; the entries past its end hold values of earlier
// blocks, in range, and what is made of them is not used.
constexpr int whole_vectors(int length) { return (length + 7) & ~7; }

// Blocks of at most this many samples go to the AVX2 form (render_block).
constexpr int kShortBlock = 8;

// The noise as the hi-hat (slot 13) and snare drum (slot 16) find it in
// each sample. The register shifts right, so its bit j after t steps is bit
// t + j of the one stream of bits it puts out, in which each bit is the
// exclusive or of the bits 23 and 9 before it, and so (the polynomial
// squared) also of the bits 46 and 18 before it: a window of 64 bits of the
// stream moves on by a sample's 18 steps at once.
inline std::uint64_t noise_window(std::uint32_t reg) {
  std::uint64_t window = reg;
  for (int j = 23; j < 64; j += 9) window |= (((window >> (j - 23)) ^ (window >> (j - 9))) & 0x1FF) << j;
  return window;
}
inline std::uint32_t noise_heard(std::uint64_t window) {
  return std::uint32_t(window >> 13) & 0x9;  // bits 13 and 16 as bits 0 and 3
}
inline std::uint64_t noise_next(std::uint64_t window) {
  const std::uint64_t on = window >> 18;
  return on | ((on ^ (window >> 46)) << 46);
}
inline std::uint32_t noise_register(std::uint64_t window) { return std::uint32_t(window) & 0x7FFFFF; }

// Eight 32-bit lanes, the compilers' portable vector type: each compiled
// form of the renderer maps it onto its own registers (one AVX2 register,
// two SSE2 ones, or plain words where there are none).
using Lanes = std::uint32_t __attribute__((vector_size(32)));
using Lanes16 = std::uint16_t __attribute__((vector_size(16)));
[[gnu::always_inline]] inline void load_lanes(Lanes& v, const void* p) { std::memcpy(&v, p, sizeof v); }
[[gnu::always_inline]] inline void load_widened(Lanes& v, const std::uint16_t* p) {
  Lanes16 narrow;
  std::memcpy(&narrow, p, sizeof narrow);
  v = __builtin_convertvector(narrow, Lanes);
}
[[gnu::always_inline]] inline void store_lanes(void* p, const Lanes& v) { std::memcpy(p, &v, sizeof v); }
constexpr Lanes kLaneNumbers = {0, 1, 2, 3, 4, 5, 6, 7};

// Phases are held shifted to the top of 32 bits, where they wrap by
// themselves; the top 10 bits address the waveform.
constexpr int kPhaseShift = 13;  // 19-bit phase in bits 31-13

// An operator's phase over a block, shifted so: where the block's samples
// count on from (0 after a key-on), the step, and the first sample's 10-bit
// phase, which a key-on restarts only after it. Taking it advances the
// operator's phase over the block's `length` samples.
struct BlockPhase {
  std::uint32_t start, step, first;
};
inline BlockPhase take_block_phase(Chip::Operator& o, bool restart, int length) {
  const std::uint32_t phase = o.phase << kPhaseShift, step = o.step << kPhaseShift;
  const std::uint32_t start = restart ? 0 : phase;
  o.phase = (start + std::uint32_t(length) * step) >> kPhaseShift;
  return {start, step, phase >> 22};
}

// The inputs of a lookup pass for an operator over a block (rounded up to
// a multiple of 8 samples, whole vectors): its phase in each sample plus `at`, with a
// key-on restarting the phase after the first sample and, with `mod`, each
// phase moved by that sample's modulator output; and `env`. Advances the
// operator's phase over the block's `length` samples.
template <bool modulated>
inline void lookup_inputs(Chip::Operator& o, bool restart, int length, const std::int32_t* mod, std::uint32_t at,
                          const std::uint16_t* env, std::uint32_t* in) {
  const BlockPhase ph = take_block_phase(o, restart, length);
  Lanes now = ph.start + kLaneNumbers * ph.step;
  for (int i = 0; i < whole_vectors(length); i += 8, now += 8 * ph.step) {
    Lanes p = now >> 22, e;
    if (modulated) {
      Lanes m;
      load_lanes(m, mod + i);
      p = (p + m) & 1023;
    }
    load_widened(e, env + i);
    store_lanes(in + i, (p + at) | (e << 16));
  }
  // The first sample still has the phase from before a key-on.
  const std::uint32_t first = ph.first;
  in[0] = ((modulated ? (first + std::uint32_t(mod[0])) & 1023 : first) + at) | (std::uint32_t(env[0]) << 16);
}

// The bare phase (10 bits) of an operator in each sample of a block, as
// lookup_inputs works it out.
inline void phases(Chip::Operator& o, bool restart, int length, std::uint32_t* out) {
  const BlockPhase ph = take_block_phase(o, restart, length);
  Lanes now = ph.start + kLaneNumbers * ph.step;
  for (int i = 0; i < whole_vectors(length); i += 8, now += 8 * ph.step) store_lanes(out + i, now >> 22);
  out[0] = ph.first;
}

// The inputs of a modulator with feedback over a block (rounded up to whole
// vectors): per sample, where its phase lies in its waveform's row of
// Tables::feedback_wave and where its envelope attenuation lies in
// Tables::linear, so that the feedback only indexes from the one and the
// waveform entry from the other. The phase as lookup_inputs works it out.
inline void feedback_inputs(Chip::Operator& o, bool restart, int length, const std::uint16_t* env, const Tables& t,
                            const std::uint16_t** wave_at, const std::int16_t** linear_at) {
  const std::uint16_t* wave = t.feedback_wave[o.waveform].data() + Tables::kFeedbackReach;
  const std::int16_t* linear = t.linear.data();
  const BlockPhase ph = take_block_phase(o, restart, length);
  for (int i = 0; i < whole_vectors(length); ++i) {
    wave_at[i] = wave + ((ph.start + std::uint32_t(i) * ph.step) >> 22);
    linear_at[i] = linear + env[i];
  }
  // The first sample still has the phase from before a key-on.
  wave_at[0] = wave + ph.first;
}

// Stores a modulator's last two outputs of a block of `length` samples.
void keep_outputs(Chip::Operator& o, const std::int32_t* outs, int length) {
  o.prev = length > 1 ? std::int16_t(outs[length - 2]) : o.out;
  o.out = std::int16_t(outs[length - 1]);
}

#if KOVA_AVX512_FORMS
// The AVX-512 form's table lookups, 32 samples at a time in 16-bit lanes,
// without reading memory: a ROM of 256 entries is eight registers of 32,
// read by four two-register permutes (index bits 0-5) and a choice among
// their results by index bits 6 and 7.
[[gnu::always_inline, KOVA_TARGET_AVX512]] inline __m512i rom256(const std::uint16_t* rom, __m512i index) {
  const auto* r = reinterpret_cast<const __m512i*>(rom);
  const __m512i a = _mm512_permutex2var_epi16(_mm512_load_si512(r), index, _mm512_load_si512(r + 1));
  const __m512i b = _mm512_permutex2var_epi16(_mm512_load_si512(r + 2), index, _mm512_load_si512(r + 3));
  const __m512i c = _mm512_permutex2var_epi16(_mm512_load_si512(r + 4), index, _mm512_load_si512(r + 5));
  const __m512i d = _mm512_permutex2var_epi16(_mm512_load_si512(r + 6), index, _mm512_load_si512(r + 7));
  const __mmask32 bit6 = _mm512_test_epi16_mask(index, _mm512_set1_epi16(0x40));
  const __mmask32 bit7 = _mm512_test_epi16_mask(index, _mm512_set1_epi16(0x80));
  return _mm512_mask_blend_epi16(bit7, _mm512_mask_blend_epi16(bit6, a, b), _mm512_mask_blend_epi16(bit6, c, d));
}

// An operator's output in 32 samples, as Tables::wave and Tables::linear
// give it: `phase` in bits 0-9 of each lane (the bits above are not read),
// `env` the envelope attenuation in log units.
[[gnu::always_inline, KOVA_TARGET_AVX512]] inline __m512i wide_output(const Tables& t, const WaveShape& shape,
                                                                      __m512i phase, __m512i env) {
  const __m512i ones = _mm512_set1_epi16(-1);
  const __mmask32 mirror = _mm512_test_epi16_mask(phase, _mm512_set1_epi16(std::int16_t(shape.mirror)));
  const __mmask32 silent = _mm512_test_epi16_mask(phase, _mm512_set1_epi16(std::int16_t(shape.silent)));
  const __mmask32 negate = _mm512_test_epi16_mask(phase, _mm512_set1_epi16(std::int16_t(shape.negate)));
  const __m512i quarter = _mm512_mask_sub_epi16(phase, mirror, ones, phase);  // ~phase where mirrored
  __m512i att = rom256(t.logsin.data(), quarter);
  att = _mm512_mask_mov_epi16(att, silent, _mm512_set1_epi16(std::int16_t(kSilentWave)));
  const __m512i x = _mm512_add_epi16(att, env);
  const __m512i v = _mm512_srlv_epi16(rom256(t.exp_out.data(), x), _mm512_srli_epi16(x, 8));
  return _mm512_mask_sub_epi16(v, negate, ones, v);  // ~v where negated
}

// The permute that takes the 16-bit halves `h` (0 the low, 1 the high) of
// the 32-bit lanes of two vectors into one.
[[gnu::always_inline, KOVA_TARGET_AVX512]] inline __m512i halves(short h) {
  return _mm512_set_epi16(short(62 + h), short(60 + h), short(58 + h), short(56 + h), short(54 + h), short(52 + h),
                          short(50 + h), short(48 + h), short(46 + h), short(44 + h), short(42 + h), short(40 + h),
                          short(38 + h), short(36 + h), short(34 + h), short(32 + h), short(30 + h), short(28 + h),
                          short(26 + h), short(24 + h), short(22 + h), short(20 + h), short(18 + h), short(16 + h),
                          short(14 + h), short(12 + h), short(10 + h), short(8 + h), short(6 + h), short(4 + h),
                          short(2 + h), h);
}

// The phases (low halves) and attenuations (high halves) of 32 lookup
// inputs (lookup_inputs), each in 16-bit lanes.
[[gnu::always_inline, KOVA_TARGET_AVX512]] inline void wide_inputs(const std::uint32_t* in, __m512i& phase,
                                                                   __m512i& env) {
  const __m512i lo = _mm512_loadu_si512(in), hi = _mm512_loadu_si512(in + 16);
  phase = _mm512_permutex2var_epi16(lo, halves(0), hi);
  env = _mm512_permutex2var_epi16(lo, halves(1), hi);
}

// 32 outputs widened to 32 bits: stored (add = false) or added to `out`.
template <bool add>
[[gnu::always_inline, KOVA_TARGET_AVX512]] inline void wide_store(std::int32_t* out, __m512i v) {
  // (The zero-masking forms, whose plain ones GCC 12 warns of.)
  __m512i lo = _mm512_maskz_cvtepi16_epi32(0xFFFF, _mm512_maskz_extracti64x4_epi64(0xFF, v, 0));
  __m512i hi = _mm512_maskz_cvtepi16_epi32(0xFFFF, _mm512_maskz_extracti64x4_epi64(0xFF, v, 1));
  if (add) {
    lo = _mm512_add_epi32(lo, _mm512_loadu_si512(out));
    hi = _mm512_add_epi32(hi, _mm512_loadu_si512(out + 16));
  }
  _mm512_storeu_si512(out, lo);
  _mm512_storeu_si512(out + 16, hi);
}

// An operator's phases over a block, 32 samples at a time (samples [i, i +
// 16) in `low`, [i + 16, i + 32) in `high`), as lookup_inputs works them out
// but without its table addresses: the AVX-512 form's lookups read only the
// phase's ten bits and the envelope row itself. Advances the operator's
// phase over the block's `length` samples.
struct WidePhases {
  __m512i low, high, step;
  std::uint32_t first;  // the first sample's phase (from before a key-on)
  __mmask16 at_first;   // set until the first 32 samples are taken
};

[[gnu::always_inline, KOVA_TARGET_AVX512]] inline WidePhases wide_phases(Chip::Operator& o, bool restart,
                                                                         int length) {
  const BlockPhase ph = take_block_phase(o, restart, length);
  const __m512i lanes = _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  const __m512i low =
      _mm512_add_epi32(_mm512_set1_epi32(int(ph.start)), _mm512_mullo_epi32(lanes, _mm512_set1_epi32(int(ph.step))));
  return {low, _mm512_add_epi32(low, _mm512_set1_epi32(int(16 * ph.step))), _mm512_set1_epi32(int(32 * ph.step)),
          ph.first, 1};
}

// The next 32 samples' phases (in bits 0-9 of 16-bit lanes; the bits above
// are not read), each moved by its modulator output where `mod` is given.
[[gnu::always_inline, KOVA_TARGET_AVX512]] inline __m512i next_phases(WidePhases& w, const std::int32_t* mod) {
  // (The zero-masking forms, whose plain ones GCC 12 warns of.)
  __m512i low =
      _mm512_mask_mov_epi32(_mm512_maskz_srli_epi32(0xFFFF, w.low, 22), w.at_first, _mm512_set1_epi32(int(w.first)));
  __m512i high = _mm512_maskz_srli_epi32(0xFFFF, w.high, 22);
  if (mod) {
    low = _mm512_add_epi32(low, _mm512_loadu_si512(mod));
    high = _mm512_add_epi32(high, _mm512_loadu_si512(mod + 16));
  }
  w.low = _mm512_add_epi32(w.low, w.step);
  w.high = _mm512_add_epi32(w.high, w.step);
  w.at_first = 0;
  return _mm512_permutex2var_epi16(low, halves(0), high);
}

// The outputs of an unmodulated operator over the block's samples [0, n)
// rounded up to 32, into `out`.
[[KOVA_TARGET_AVX512]] inline void wide_outputs(const Tables& t, Chip::Operator& o, bool restart, int n,
                                                const std::uint16_t* env, std::int32_t* out) {
  WidePhases phases = wide_phases(o, restart, n);
  for (int i = 0; i < n; i += 32) {
    const __m512i phase = next_phases(phases, nullptr);
    wide_store<false>(out + i, wide_output(t, kWaveShapes[o.waveform], phase, _mm512_loadu_si512(env + i)));
  }
}

// The outputs of M operators whose lookup inputs are in in[0 ... M - 1],
// summed, added `weight` times to mix[0, n) (rounded up to 32).
template <int M, int weight>
[[KOVA_TARGET_AVX512]] inline void wide_sound(const Tables& t, const std::uint8_t* waveforms,
                                              const std::uint32_t (*in)[64], int n, std::int32_t* mix) {
  for (int i = 0; i < n; i += 32) {
    __m512i sum = _mm512_setzero_si512();  // at most 3 x 2 x 4085: no overflow
    for (int m = 0; m < M; ++m) {
      __m512i phase, env;
      wide_inputs(in[m] + i, phase, env);
      sum = _mm512_add_epi16(sum, wide_output(t, kWaveShapes[waveforms[m]], phase, env));
    }
    if (weight == 2) sum = _mm512_add_epi16(sum, sum);
    wide_store<true>(mix + i, sum);
  }
}
#endif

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
    b.out = out;
    if (still()) {
      // Nothing moves: one sample worked out in full, then the same again
      // for the rest of the block while the counters and the noise run on.
      b.length = 1;
      b.in_block = 1;
      render_block(b);
      std::fill(out + 1, out + len, out[0]);
      if (len > 1) {
        run_noise(len - 1);
        for (Operator& o : op_) o.prev = o.out;
      }
    } else {
      render_block(b);
    }
    // The counters the chip steps at the end of a sample.
    samples_ += std::uint64_t(len);
    if ((samples_ & 63) == 0) tremolo_pos_ = (tremolo_pos_ + 1) % kTremoloSteps;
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

void Chip::render_block(Block& b) {
  switch (render_path()) {
    // The AVX-512 form works 32 samples at a time: a block of a few samples
    // (register writes a sample or two apart cut many) costs less in the
    // AVX2 form, which gives the same samples.
    case RenderPath::avx512:
      if (b.length <= kShortBlock) render_block_avx2(b);
      else render_block_avx512(b);
      break;
    case RenderPath::avx2: render_block_avx2(b); break;
    default: render_block_portable(b); break;
  }
}

// The same code compiled three times: for every x86-64 (or whatever
// processor this is) and, where the compiler can target them, for
// processors with AVX2, whose wider vectors the fixed 64-sample passes use,
// and with AVX-512, which also looks its tables up in vectors. Everything
// the block calls is inlined into each, so each form is compiled for its
// processor.
[[gnu::flatten]] void Chip::render_block_portable(Block& b) { render_block_body<RenderPath::portable>(b); }
#if KOVA_AVX2_FORMS
[[gnu::flatten, KOVA_TARGET_AVX2]] void Chip::render_block_avx2(Block& b) { render_block_body<RenderPath::avx2>(b); }
#else
void Chip::render_block_avx2(Block& b) { render_block_portable(b); }
#endif
#if KOVA_AVX512_FORMS
[[gnu::flatten, KOVA_TARGET_AVX512]] void Chip::render_block_avx512(Block& b) {
  render_block_body<RenderPath::avx512>(b);
}
#else
void Chip::render_block_avx512(Block& b) { render_block_portable(b); }
#endif

template <RenderPath path>
[[gnu::always_inline]] inline void Chip::render_block_body(Block& b) {
  const bool rhythm = regs_.rhythm_mode();
  Scratch& w = scratch_;
  for (std::int32_t& m : w.mix) m = 0;  // all 64: a few vector stores, where a length would call memset
  // Every operator's envelope; then the channels that sound, modulators
  // first (the bass drum's beside the melodic ones), then carriers; the
  // channels below hearing on their own path.
  envelopes(w, b);
  const int melodic = rhythm ? 6 : kChannels;
  int loud[kChannels];
  int count = 0;
  for (int ch = 0; ch < melodic; ++ch) {
    if (!w.audible[2 * ch] && !w.audible[2 * ch + 1]) render_quiet(ch, w, b, 1, ch_[std::size_t(ch)].additive);
    else loud[count++] = ch;
  }
  // The bass drum is channel 6 worked as a melodic channel whose carrier
  // alone sounds, twice (unmodulated in additive mode).
  const bool bass_drum = rhythm && (w.audible[12] || w.audible[13]);
  if (rhythm && !bass_drum) render_quiet(6, w, b, 2, false);
  if (bass_drum) loud[count++] = 6;
  const int lanes = modulators<path>(loud, count, w, b);
  if (bass_drum) --count;
  int k = 0;
  for (; count - k >= 3; k += 3) carriers<3, 1, path>(loud + k, w, b);
  if (count - k == 2) carriers<2, 1, path>(loud + k, w, b);
  if (count - k == 1) carriers<1, 1, path>(loud + k, w, b);
  if (bass_drum) carriers<1, 2, path>(loud + count, w, b);
  if (rhythm) render_percussion<path>(lanes, w, b);
  else run_noise(b.length);
  const int n = b.length;
  for (int i = 0; i < n; ++i) b.out[i] = std::int16_t(std::clamp(w.mix[i], -32768, 32767));
}

// The noise generator run on by `samples` (at most 64) unheard.
void Chip::run_noise(int samples) {
  const auto& after = t_.noise_after[std::size_t(samples)];
  std::uint32_t x = 0;
  for (int bit = 0; bit < 23; ++bit) x ^= after[std::size_t(bit)] & (0u - ((noise_ >> bit) & 1));
  noise_ = x;
}

// A sounding channel is worked in passes over the block: its modulator's
// outputs first, then its carrier, which reads them. Each pass works out the
// waveform addresses of all 64 samples at once, then looks them up.

// The modulator of a channel without feedback, in lane `lane`: every
// sample stands alone.
template <RenderPath path>
void Chip::plain_modulator(int ch, int lane, Scratch& e, const Block& b) {
  Operator& o = op_[std::size_t(2 * ch)];
  std::int32_t* outs = e.lane_out[lane] + 2;
  const int n = b.length;
#if KOVA_AVX512_FORMS
  if constexpr (path == RenderPath::avx512) wide_outputs(t_, o, e.restart[2 * ch], n, e.env[2 * ch], outs);
  else
#endif
  {
    lookup_inputs<false>(o, e.restart[2 * ch], b.length, nullptr, o.wave_at, e.env[2 * ch], e.in[0]);
    const std::uint16_t* wave = t_.wave[0].data();
    const std::int16_t* linear = t_.linear.data();
#pragma GCC unroll 4
    for (int i = 0; i < n; ++i) outs[i] = lookup(wave, e.in[0][i], linear);
  }
  keep_outputs(o, outs, n);
  e.mod_of[ch] = outs;
}

// The modulators of N channels with feedback, side by side in lanes 0 to N
// - 1: each sample adds the mean of the operator's last two outputs to its
// phase, a chain from one sample to the next that interleaving the channels
// keeps from serialising the work. The chain is kept short: the sum of the
// two outputs, shifted, indexes the sample's place in the padded waveform
// (feedback_inputs), and the entry found there indexes the sample's place in
// the exponent table.
//   In rhythm mode (`noise`) the loop also runs the noise generator, a
// shorter chain of its own that the feedback chains' waits leave time for.
template <int N, bool noise>
void Chip::feedback_modulators(const int* channels, Scratch& e, const Block& b) {
  std::uint64_t window = noise ? noise_window(noise_) : 0;
  std::int64_t newest[N];  // each lane's last output
  for (int k = 0; k < N; ++k) {
    const int ch = channels[k];
    Operator& o = op_[std::size_t(2 * ch)];
    feedback_inputs(o, e.restart[2 * ch], b.length, e.env[2 * ch], t_, e.lane_wave[k], e.lane_linear[k]);
    e.lane_chain[k][0] = o.prev;
    e.lane_chain[k][1] = newest[k] = o.out;
    e.lane_shift[k] = std::uint64_t(ch_[std::size_t(ch)].feedback_shift);
  }
  const std::ptrdiff_t n = b.length;  // (indices of the width of an address, for the addressing modes)
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    // Only the last outputs stay in registers; the output before the last,
    // the shifts and the inputs are read from memory, all at fixed distances
    // from one place: with more in registers than the processor has, the
    // spills would land in the chains. Hiding that place from the optimiser
    // keeps it from carrying them in registers all the same.
    Scratch* s = &e;
    asm("" : "+r"(s));
    for (int k = 0; k < N; ++k) {
      const std::int64_t feedback = (newest[k] + s->lane_chain[k][i]) >> s->lane_shift[k];
      newest[k] = s->lane_linear[k][i][s->lane_wave[k][i][feedback]];
      s->lane_chain[k][i + 2] = newest[k];
    }
    if (noise) {
      s->noise[i] = noise_heard(window);
      window = noise_next(window);
    }
  }
  if (noise) {
    noise_ = noise_register(window);
    e.noise_ready = true;
  }
  for (int k = 0; k < N; ++k) {
    for (int i = 0; i < whole_vectors(b.length); ++i) e.lane_out[k][i + 2] = std::int32_t(e.lane_chain[k][i + 2]);
    // The last two outputs from the chain, stored a word at a time (entry 1
    // is the output before the block): a read from the middle of the row
    // just stored a vector at a time would wait for those stores.
    Operator& o = op_[std::size_t(2 * channels[k])];
    o.prev = std::int16_t(e.lane_chain[k][b.length]);
    o.out = std::int16_t(newest[k]);
    e.mod_of[channels[k]] = e.lane_out[k] + 2;
  }
}

namespace {
// In additive mode the modulator sounds beside its carrier (but the bass
// drum's, whose carrier counts twice, does not).
void sound_modulator(const std::int32_t* mod, Chip::Scratch& e, const Chip::Block& b) {
  for (int i = 0; i < whole_vectors(b.length); ++i) e.mix[i] += mod[i];
}
}  // namespace

// The carriers of M channels (at most 3) in one pass over the mix, each
// added `weight` times: phase-modulated by the sample's modulator output, or
// (in additive mode) unmodulated, with the modulator sounding beside it.
template <int M, int weight, RenderPath path>
void Chip::carriers(const int* channels, Scratch& e, const Block& b) {
#if KOVA_AVX512_FORMS
  if constexpr (path == RenderPath::avx512) {
    wide_carriers<M, weight>(channels, e, b);
    return;
  }
#endif
  std::uint8_t waveforms[M];
  for (int m = 0; m < M; ++m) {
    const int ch = channels[m];
    Operator& o = op_[std::size_t(2 * ch + 1)];
    waveforms[m] = o.waveform;
    const std::int32_t* mod = e.mod_of[ch];
    if (ch_[std::size_t(ch)].additive) {
      lookup_inputs<false>(o, e.restart[2 * ch + 1], b.length, nullptr, o.wave_at, e.env[2 * ch + 1], e.in[m]);
      if (weight == 1) sound_modulator(mod, e, b);
    } else {
      lookup_inputs<true>(o, e.restart[2 * ch + 1], b.length, mod, o.wave_at, e.env[2 * ch + 1], e.in[m]);
    }
  }
  sound<M, weight, path>(e, b, waveforms);
}

#if KOVA_AVX512_FORMS
// The carriers' pass in the AVX-512 form: each carrier's phases and
// envelope taken 32 samples at a time straight into the lookups.
template <int M, int weight>
[[KOVA_TARGET_AVX512]] void Chip::wide_carriers(const int* channels, Scratch& e, const Block& b) {
  WidePhases phases[M];
  const std::int32_t* mods[M];
  const std::uint16_t* envs[M];
  const WaveShape* shapes[M];
  for (int m = 0; m < M; ++m) {
    const int ch = channels[m];
    Operator& o = op_[std::size_t(2 * ch + 1)];
    phases[m] = wide_phases(o, e.restart[2 * ch + 1], b.length);
    envs[m] = e.env[2 * ch + 1];
    shapes[m] = &kWaveShapes[o.waveform];
    mods[m] = e.mod_of[ch];
    if (ch_[std::size_t(ch)].additive) {
      if (weight == 1) sound_modulator(mods[m], e, b);
      mods[m] = nullptr;
    }
  }
  for (int i = 0; i < b.length; i += 32) {
    __m512i sum = _mm512_setzero_si512();  // at most 3 x 2 x 4085: no overflow
    for (int m = 0; m < M; ++m) {
      const __m512i phase = next_phases(phases[m], mods[m] ? mods[m] + i : nullptr);
      sum = _mm512_add_epi16(sum, wide_output(t_, *shapes[m], phase, _mm512_loadu_si512(envs[m] + i)));
    }
    if (weight == 2) sum = _mm512_add_epi16(sum, sum);
    wide_store<true>(e.mix + i, sum);
  }
}
#endif

// Looks up the block's samples of the M operators whose inputs are in
// e.in[0 ... M - 1] (of those waveforms) and adds their sum `weight` times
// to the mix.
template <int M, int weight, RenderPath path>
void Chip::sound(Scratch& e, const Block& b, [[maybe_unused]] const std::uint8_t* waveforms) {
#if KOVA_AVX512_FORMS
  if constexpr (path == RenderPath::avx512) {
    wide_sound<M, weight>(t_, waveforms, e.in, b.length, e.mix);
    return;
  }
#endif
  const std::uint16_t* wave = t_.wave[0].data();
  const std::int16_t* linear = t_.linear.data();
  const int n = b.length;
#pragma GCC unroll 2
  for (int i = 0; i < n; ++i) {
    int sum = 0;
    for (int m = 0; m < M; ++m) sum += lookup(wave, e.in[m][i], linear);
    e.mix[i] += weight * sum;
  }
}

// The modulators of the channels listed, in lanes: those with feedback side
// by side, then the others one by one. Returns the number of lanes used.
template <RenderPath path>
int Chip::modulators(const int* channels, int count, Scratch& e, const Block& b) {
  int feedback[kChannels], plain[kChannels];
  int with_feedback = 0, without = 0;
  for (int k = 0; k < count; ++k) {
    if (ch_[std::size_t(channels[k])].feedback_shift) feedback[with_feedback++] = channels[k];
    else plain[without++] = channels[k];
  }
  if (regs_.rhythm_mode()) feedback_modulators<true>(feedback, with_feedback, e, b);
  else feedback_modulators<false>(feedback, with_feedback, e, b);
  for (int k = 0; k < without; ++k) plain_modulator<path>(plain[k], with_feedback + k, e, b);
  return count;
}

// The N-lane form for `count` channels.
template <bool noise>
void Chip::feedback_modulators(const int* channels, int count, Scratch& e, const Block& b) {
  switch (count) {
    case 0: break;
    case 1: feedback_modulators<1, noise>(channels, e, b); break;
    case 2: feedback_modulators<2, noise>(channels, e, b); break;
    case 3: feedback_modulators<3, noise>(channels, e, b); break;
    case 4: feedback_modulators<4, noise>(channels, e, b); break;
    case 5: feedback_modulators<5, noise>(channels, e, b); break;
    case 6: feedback_modulators<6, noise>(channels, e, b); break;
    case 7: feedback_modulators<7, noise>(channels, e, b); break;
    case 8: feedback_modulators<8, noise>(channels, e, b); break;
    default: feedback_modulators<9, noise>(channels, e, b); break;
  }
}

// A channel whose operators stay below hearing for the whole block (at least
// 72 dB down, so 4084 >> 12 == 0, and not in a key-on) outputs only what a
// silent operator gives: -1 in the negative half of a sine, else 0. Its
// phases still run, and feedback and modulation still move them by those
// -1s. Feedback of two such outputs is -1 or 0, which moves the modulator's
// sign only where its phase is 0 or 512: so every sample takes its own sign,
// and those few (with the first two, whose feedback can be anything that
// was heard before the block) are worked again in order.
void Chip::render_quiet(int ch, Scratch& e, const Block& b, int carrier_weight, bool modulator_heard) {
  Operator& m = op_[std::size_t(2 * ch)];
  Operator& c = op_[std::size_t(2 * ch + 1)];
  const Channel& cc = ch_[std::size_t(ch)];
  const int n = b.length;
  const std::uint32_t pm = m.phase, pc = c.phase;
  m.phase = (pm + m.step * std::uint32_t(n)) & 0x7FFFF;
  c.phase = (pc + c.step * std::uint32_t(n)) & 0x7FFFF;
  if (m.waveform != 0 && c.waveform != 0) {  // both give 0 throughout
    m.prev = n > 1 ? 0 : m.out;
    m.out = 0;
    return;
  }
  const int sine_m = m.waveform == 0 ? -1 : 0, sine_c = c.waveform == 0 ? -1 : 0;
  const int add_mask = cc.additive ? -1 : 0, heard_mask = modulator_heard ? -1 : 0;
  // The modulator's 10-bit phase and output in each sample (outputs from
  // entry 2 on, after the two before the block).
  std::uint32_t* phase = e.quiet_phase;
  std::int32_t* out = e.quiet_out;
  out[0] = m.prev;
  out[1] = m.out;
  for (int i = 0; i < whole_vectors(n); ++i) {
    phase[i] = ((pm + std::uint32_t(i) * m.step) & 0x7FFFF) >> 9;
    out[i + 2] = -std::int32_t((phase[i] >> 9) & 1) & sine_m;
  }
  if (cc.feedback_shift && sine_m) {
    std::uint64_t redo = n > 1 ? 3 : 1;
    for (int i = 2; i < n; ++i) redo |= std::uint64_t((phase[i] & 511) == 0) << i;
    for (; redo; redo &= redo - 1) {
      const int i = std::countr_zero(redo);
      const std::uint32_t fb = std::uint32_t((out[i + 1] + out[i]) >> cc.feedback_shift);
      out[i + 2] = -std::int32_t(((phase[i] + fb) >> 9) & 1);
    }
  }
  for (int i = 0; i < whole_vectors(n); ++i) {
    const std::uint32_t carrier = ((pc + std::uint32_t(i) * c.step) & 0x7FFFF) >> 9;
    const std::int32_t o = out[i + 2];
    const std::int32_t x = -std::int32_t(((carrier + std::uint32_t(o & ~add_mask)) >> 9) & 1) & sine_c;
    e.mix[i] += (o & heard_mask) + carrier_weight * x;
  }
  m.prev = std::int16_t(out[n]);
  m.out = std::int16_t(out[n + 1]);
}

// Every operator's envelope for the block. An operator is heard in the block
// if it attacks or is keyed on, or starts at least 72 dB up (outside the
// attack the level only falls, so the first sample is the loudest); below
// that, 4084 >> 12 == 0 and it outputs only what a silent operator gives.
void Chip::envelopes(Scratch& e, const Block& b) {
  constexpr int kInaudible = 0xC00;
  for (int op = 0; op < kOperators; ++op) {
    Operator& o = op_[std::size_t(op)];
    const bool rising = o.stage == kAttack;
    const int first = sounds_at(o.level, block_base(o, b));  // env[0], not read back from the row just stored
    e.restart[op] = envelope_block(o, b, e.env[op]);
    e.audible[op] = rising || e.restart[op] || first < kInaudible;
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
// (render_block); here the other four, the tom-tom in lane `lane`.
//   x        = (HH bit 2 ^ HH bit 7) | (HH bit 3 ^ TC bit 5) | (TC bit 3 ^ TC bit 5)
//   hi-hat   = x in phase bit 9, low bits 0xD0 when x ^ noise, else 0x34
//   snare    = HH bit 8 in phase bit 9, HH bit 8 ^ noise in bit 8
//   cymbal   = x in phase bit 9, low bits 0x80
template <RenderPath path>
void Chip::render_percussion(int lane, Scratch& e, const Block& b) {
  const int n = b.length;
  // The tom-tom: channel 8's first operator, plain.
  plain_modulator<path>(8, lane, e, b);
  for (int i = 0; i < whole_vectors(n); ++i) e.mix[i] += 2 * e.lane_out[lane][i + 2];
  // The snare drum's own phase only runs on: its output is made of the
  // hi-hat's phase and the noise.
  Operator& sd = op_[15];
  sd.phase = ((e.restart[15] ? 0 : sd.phase) + sd.step * std::uint32_t(n)) & 0x7FFFF;
  // The noise, unless the feedback chains worked it out beside them.
  if (!e.noise_ready) {
    std::uint64_t window = noise_window(noise_);
    for (int i = 0; i < n; ++i, window = noise_next(window)) e.noise[i] = noise_heard(window);
    noise_ = noise_register(window);
  }
  e.noise_ready = false;
  // Hi-hat, snare drum and top cymbal: their waveform addresses, sample by
  // sample independent once the phases and the noise are known.
  Operator& hh = op_[14];
  Operator& tc = op_[17];
  phases(hh, e.restart[14], n, e.hh_phase);
  e.tc_phase[0] = tc_phase_;
  phases(tc, e.restart[17], n, e.tc_phase + 1);
  tc_phase_ = e.tc_phase[n];
  const std::uint32_t hh_at = hh.wave_at, sd_at = sd.wave_at, tc_at = tc.wave_at;
  for (int i = 0; i < whole_vectors(n); ++i) {
    const std::uint32_t hp = e.hh_phase[i], before = e.tc_phase[i], tp = e.tc_phase[i + 1];
    const std::uint32_t h2 = (hp >> 2) & 1, h3 = (hp >> 3) & 1, h7 = (hp >> 7) & 1, h8 = (hp >> 8) & 1;
    // The hi-hat sees the top cymbal's bits of the sample before.
    const std::uint32_t x_hh = (h2 ^ h7) | (h3 ^ ((before >> 5) & 1)) | (((before >> 3) ^ (before >> 5)) & 1);
    const std::uint32_t x_tc = (h2 ^ h7) | (h3 ^ ((tp >> 5) & 1)) | (((tp >> 3) ^ (tp >> 5)) & 1);
    const std::uint32_t hh_noise = e.noise[i] & 1, sd_noise = e.noise[i] >> 3;
    e.in[0][i] = (hh_at + ((x_hh << 9) | ((x_hh ^ hh_noise) ? 0xD0 : 0x34))) | (std::uint32_t(e.env[14][i]) << 16);
    e.in[1][i] = (sd_at + ((h8 << 9) | ((h8 ^ sd_noise) << 8))) | (std::uint32_t(e.env[15][i]) << 16);
    e.in[2][i] = (tc_at + ((x_tc << 9) | 0x80)) | (std::uint32_t(e.env[17][i]) << 16);
  }
  const std::uint8_t waveforms[3] = {hh.waveform, sd.waveform, tc.waveform};
  sound<3, 2, path>(e, b, waveforms);
  // The hi-hat is channel 7's modulator: its last two outputs are kept for
  // when rhythm mode ends.
  const std::uint16_t* wave = t_.wave[0].data();
  const std::int16_t* linear = t_.linear.data();
  hh.prev = n > 1 ? std::int16_t(lookup(wave, e.in[0][n - 2], linear)) : hh.out;
  hh.out = std::int16_t(lookup(wave, e.in[0][n - 1], linear));
}

}  // namespace kova::opl2
