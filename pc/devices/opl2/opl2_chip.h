#pragma once
// The Yamaha YM3812 (OPL2) synthesis core: nine two-operator channels (or
// six plus five percussion instruments in rhythm mode) computed with the
// chip's own integer arithmetic at its native rate, 49716 Hz (3.579545 MHz
// / 72). The core knows nothing of time: its owner writes registers between
// samples and asks for samples.
//
//   opl2_registers.h  the register file and its fields
//   opl2_tables.*     log-sine, exponent, key-scale and envelope-clock tables
//   opl2_chip.cpp     register writes and the cached values they derive
//   opl2_render.cpp   sample generation: envelopes, phases, operators, rhythm
//
// Per sample, every operator (in the chip's slot order) takes its envelope
// output from the level it holds, advances its envelope generator, outputs
// the phase it holds and advances it, and looks its waveform up through the
// log-sine and exponent tables; the carrier is phase-modulated by the
// modulator's output of the same sample, the modulator by the mean of its own
// last two outputs. The output is the sum of the channels, clipped to 16 bits.
//
// Timers 1 and 2 (registers 2-4) live in the machine binding (opl2.h), which
// knows time; the core only stores those registers. Not modelled: CSM
// (register 8 bit 7, which keys every channel on at timer-1 overflows) and
// the LSI test bits of register 1 (all but bit 5, WSE).
//
// Where public measurements and die analyses leave a detail open, the
// choice made is stated where it is coded: the power-on content of the
// noise register, and which sample of the LFO and envelope counters the
// chip starts on (both counters start at 0 with the first sample).
#include <array>
#include <cstddef>
#include <cstdint>

#include "pc/devices/opl2/opl2_registers.h"
#include "pc/devices/opl2/opl2_tables.h"

namespace kova::opl2 {

inline constexpr int kSampleRateHz = 49716;

class Chip {
 public:
  Chip();
  // Power-on state: every register 0, every envelope silent, counters at 0.
  void reset();
  // Writes one register (the index the address port latched).
  void write(int reg, std::uint8_t value);
  const Registers& registers() const { return regs_; }
  // Produces the next `count` samples.
  void generate(std::int16_t* out, std::size_t count);
  // Samples produced since power-on.
  std::uint64_t sample_count() const { return samples_; }

  // --- inspection (tests) ---
  // Envelope attenuation (0 loudest ... 511 silent) and stage of an operator
  // in channel order (2 * ch modulator, 2 * ch + 1 carrier).
  int envelope_level(int op) const { return op_[std::size_t(op)].level; }
  Stage envelope_stage(int op) const { return op_[std::size_t(op)].stage; }

  // The state the synthesis keeps per operator and channel (opl2_render.cpp).
  struct Operator {
    // Phase generator: 10.9 fixed point (19 bits); the top 10 bits address
    // the waveform. `step` is the cached increment per sample.
    std::uint32_t phase = 0;
    std::uint32_t step = 0;
    // Envelope generator: attenuation in 0.1875 dB steps, 9 bits.
    std::uint16_t level = 0x1FF;
    Stage stage = kRelease;
    bool key = false;
    // Effective rates (0-63, 0 = no change) of attack, decay, sustain and
    // release; the attack entry is 0 when the attack is instant.
    std::array<std::uint8_t, 4> rate{};
    bool instant_attack = false;
    std::uint8_t sustain = 0;       // decay ends where level / 16 equals this
    std::uint16_t attenuation = 0;  // total level x 4 + key-scale level
    std::uint16_t am_mask = 0;      // 0xFFFF when tremolo applies
    const std::uint16_t* wave = nullptr;
    std::int16_t out = 0;   // last output
    std::int16_t prev = 0;  // the one before (feedback averages the two)
  };
  struct Channel {
    int fnum = 0;
    int block = 0;
    int key_scale = 0;      // block x 2 + one F-number bit (register 8 NTS)
    int feedback_shift = 0;  // 9 - FB, or 0 when FB is 0 (no feedback)
    bool additive = false;
  };
  // Samples that share the tremolo, vibrato and envelope-clock state that
  // the renderer needs (at most 64, within one tremolo step and so within one
  // clock window of Tables::window_rows).
  struct Block {
    int length = 0;
    int tremolo = 0;
    const std::array<std::uint8_t, 128>* clock = nullptr;  // Tables::eg_clock
    const std::uint8_t* rows = nullptr;        // eg_clock row of each sample
    const std::uint64_t* window_steps = nullptr;  // the window's step masks
    int offset = 0;                            // first sample's place in its window
    std::uint64_t in_block = 0;                // bits 0 ... length - 1
    std::array<std::int32_t, 64> mix{};
    const std::uint8_t* eg_row(int i) const { return clock[rows[i]].data(); }
    // Bit i: the envelope steps in sample i at this effective rate.
    std::uint64_t steps(int rate) const { return (window_steps[rate] >> offset) & in_block; }
  };

 private:

  // Derived values of opl2_chip.cpp.
  void update_operator_rates(int op);
  void update_operator_level(int op);
  void update_operator_step(int op);
  void update_channel(int ch);
  void update_keys();
  int tremolo_now() const;

  // Rendering of opl2_render.cpp.
  bool still() const;
  void render_block(Block& b);
  struct Scratch;
  void envelopes(int first, int count, Scratch& e, const Block& b);
  void modulators(const int* channels, int count, Scratch& e, const Block& b);
  void plain_modulator(int ch, const Scratch& e, const Block& b, std::int32_t* outs);
  template <int N>
  void feedback_modulators(const int* channels, const Scratch& e, const Block& b, std::int32_t (*outs)[64]);
  template <bool modulated, int weight, int mod_weight>
  void carrier(int ch, const Scratch& e, Block& b);
  void render_quiet(int ch, Block& b, int carrier_weight, bool modulator_heard);
  void render_percussion(Scratch& e, Block& b);
  void run_noise(int samples);

  const Tables& t_;
  Registers regs_;
  std::array<Operator, kOperators> op_{};
  std::array<Channel, kChannels> ch_{};
  std::uint64_t samples_ = 0;  // the chip's sample counter (LFO and envelope clocks)
  int tremolo_pos_ = 0;        // 0-209: up 105 steps, down 105, one step per 64 samples
  int tremolo_ = 0;            // the tremolo attenuation latched at the end of the last sample
  int vibrato_pos_ = 0;        // 0-7, one step per 1024 samples
  std::uint32_t noise_ = 1;    // 23-bit noise shift register
  std::uint8_t tc_bits_ = 0;   // phase bits 3 and 5 of the top cymbal, last rhythm sample
};

}  // namespace kova::opl2
