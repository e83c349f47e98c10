#pragma once
// The YM3812's constant tables, computed once at start-up from the formulas
// that reproduce its two on-die ROMs, plus the datasheet's small tables.
//
// Units used throughout the synthesis:
//   log attenuation  4.8 fixed point, 1/256 of a halving (0.0235 dB); the
//                    log-sine ROM and the exponent ROM work in it.
//   envelope         9 bits, 0.1875 dB per step (0 = loudest, 511 = silent);
//                    one envelope step is 8 log units.
//   operator output  13-bit signed, full scale +-4084.
#include <array>
#include <cstdint>

namespace kova::opl2 {

// Stage numbers of the envelope generator.
enum Stage : std::uint8_t { kAttack = 0, kDecay = 1, kSustain = 2, kRelease = 3 };

struct Tables {
  // The log-sine ROM: a quarter wave as -log2(sin) in log units (0 ... 2137),
  // which every waveform reads (kWaveShapes).
  alignas(64) std::array<std::uint16_t, 256> logsin{};
  // Waveform w at 10-bit phase p: bits 12-0 the log attenuation (0x1000
  // where the waveform is silent), bit 13 set where the output is negated.
  std::array<std::array<std::uint16_t, 1024>, 4> wave{};
  // The place of waveform w's entry for phase 0 counted from wave[0][0]:
  // the four tables lie side by side.
  static constexpr std::uint32_t wave_at(int w) { return std::uint32_t(w * 1024); }
  // Each waveform again, as long as a phase plus the most that feedback can
  // move it either way (the mean of two outputs halved: at most 2043):
  // entry kFeedbackReach + p + f is wave[w][(p + f) & 1023] for any phase p
  // and feedback f, so a modulator's feedback chain indexes it directly.
  static constexpr int kFeedbackReach = 2048;
  std::array<std::array<std::uint16_t, 1024 + 2 * kFeedbackReach>, 4> feedback_wave{};
  // Linear output of a log attenuation x: exp_out[x & 0xFF] >> (x >> 8).
  alignas(64) std::array<std::uint16_t, 256> exp_out{};
  // The operator output for a waveform entry plus an envelope attenuation
  // (which never reaches bit 13) in one lookup: the exponent of bits 12-0,
  // complemented when bit 13 is set.
  std::array<std::int16_t, 0x4000> linear{};
  // Frequency multiple x 2 for MULT 0-15 (MULT 0 is one half).
  std::array<std::uint8_t, 16> mult2{};
  // Key-scale level attenuation at 6 dB/octave in envelope steps, by block
  // and the top four F-number bits.
  std::array<std::array<std::uint8_t, 16>, 8> ksl{};
  // The envelope generator's clock: a row per state of the chip-wide
  // envelope timer (see envelope_row). Entry [rate] (effective rate 0-63) is
  // the step exponent of this sample: 0 no step, 1-3 a step (attack uses
  // it); entry [64 + rate] the level increment of decay, sustain and release
  // (0, or 2^(exponent - 1): 1, 2 or 4).
  std::array<std::array<std::uint8_t, 128>, 60> eg_clock{};
  // The envelope clock over a window of 64 samples that starts at a multiple
  // of 64: every such window is one of kClockWindows kinds (see
  // clock_window), which differ only in where the counter's lowest set bit
  // lies as the window begins. Per kind: the eg_clock row of each sample,
  // and per effective rate the samples in which decay, sustain and release
  // step (bit i for sample i).
  static constexpr int kClockWindows = 10;
  std::array<std::array<std::uint8_t, 64>, kClockWindows> window_rows{};
  std::array<std::array<std::uint64_t, 64>, kClockWindows> window_steps{};
  // The noise generator n samples on (n <= 64), from each single bit set:
  // the register is linear, so any state's successor is the exclusive or of
  // the entries of its set bits.
  std::array<std::array<std::uint32_t, 23>, 65> noise_after{};
};

// --- The chip's rules, read by the synthesis and by its test model alike ---

// How waveform 0-3 (sine, half sine, absolute sine, quarter pulses) reads the
// log-sine ROM at 10-bit phase p: where p has the bit `mirror`, the quarter
// runs backwards (its index is the complement of p's low 8 bits); where it
// has `silent`, the waveform is silent; where it has `negate`, the output is
// negated. A bit of 0 is never set.
struct WaveShape {
  std::uint16_t mirror, silent, negate;
};
inline constexpr WaveShape kWaveShapes[4] = {{0x100, 0, 0x200}, {0x100, 0x200, 0}, {0x100, 0, 0}, {0, 0x100, 0}};
inline constexpr std::uint16_t kSilentWave = 0x1000;   // the log attenuation of silence
inline constexpr std::uint16_t kNegatedWave = 0x2000;  // Tables::wave's bit for a negated output

// Key-scale level 0-3 (none, 3, 1.5 and 6 dB an octave) as a shift of the
// 6 dB-an-octave table (Tables::ksl).
inline constexpr int kKslShift[4] = {8, 1, 2, 0};

// The rhythm key bit (register BD) of each operator in channel order (2 ch
// the modulator, 2 ch + 1 the carrier): channel 6's two are the bass drum,
// channel 7's the hi-hat and the snare drum, channel 8's the tom-tom and the
// top cymbal.
inline constexpr std::uint8_t kRhythmKeyBit[18] = {0, 0, 0, 0,    0,    0,    0,    0,    0,
                                                   0, 0, 0, 0x10, 0x10, 0x01, 0x08, 0x04, 0x02};

// The tremolo rises 105 steps and falls 105, one step per 64 samples; its
// attenuation at step `pos`, up to 26 (4.875 dB) deep or 6 (1.125 dB).
inline constexpr int kTremoloSteps = 210;
constexpr int tremolo_attenuation(int pos, bool deep) {
  return (pos < kTremoloSteps / 2 ? pos : kTremoloSteps - pos) >> (deep ? 2 : 4);
}

// The vibrato goes through 8 steps of 1024 samples, adding the F-number's
// top three bits (deep) or two (shallow) in the pattern 0, +1/2, +1, +1/2,
// 0, -1/2, -1, -1/2 of that amount: the F-number at step `pos`.
constexpr int vibrato_fnum(int fnum, int pos, bool deep) {
  int range = (fnum >> 7) & 7;
  if ((pos & 3) == 0) range = 0;
  else if (pos & 1) range >>= 1;
  if (!deep) range >>= 1;
  return fnum + ((pos & 4) ? -range : range);
}

// One step of the noise generator, a 23-bit shift register (x^23 + x^14 +
// 1) clocked once per operator slot, 18 times per sample.
constexpr std::uint32_t noise_step(std::uint32_t x) { return (x >> 1) | (((x ^ (x >> 14)) & 1) << 22); }

// The tables, built on first use; shared and never changed afterwards.
const Tables& tables();

// Row of Tables::eg_clock for the envelope timer state of one sample:
// `odd` is the sample parity the envelope generator runs on, `add` the
// number of trailing zeros of the envelope counter plus one (0 when none of
// its 13 low bits is set), `low` its two low bits.
constexpr int envelope_row(bool odd, int add, int low) { return odd ? 4 + add * 4 + low : low; }

// The eg_clock row of chip sample `s` (counted from power-on).
int envelope_row_of_sample(std::uint64_t s);

// The kind of clock window (Tables::window_rows) of the 64 samples that
// begin at sample `s`, a multiple of 64.
int clock_window(std::uint64_t s);

}  // namespace kova::opl2
