#pragma once
// The Yamaha YM3812 (OPL2) synthesis core: nine two-operator channels (or
// six plus five percussion instruments in rhythm mode) computed with the
// chip's own integer arithmetic at its native rate, 49716 Hz (3.579545 MHz
// / 72). The core knows nothing of time: its owner writes registers between
// samples and asks for samples.
//
//   opl2_registers.h  the register file and its fields
//   opl2_tables.*     log-sine, exponent, key-scale and envelope-clock tables,
//                     and the rules the chip and its test model both read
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

// The renderer is compiled in three forms: a portable one that every
// processor runs, and on x86-64 one for processors with AVX2, whose wider
// vectors its fixed-length passes use, and one for processors with AVX-512,
// which also does its table lookups in vectors (the two ROMs held in
// registers). All give the same samples to the bit. Chips use the best form
// the processor offers unless someone (a test) chooses another.
enum class RenderPath { portable, avx2, avx512 };
bool render_path_available(RenderPath path);
RenderPath render_path();
// Every chip renders with `path` from now on; false, changing nothing,
// where the processor cannot run it.
bool set_render_path(RenderPath path);

class Chip {
 public:
  Chip();
  // Power-on state: every register 0, every envelope silent, counters at 0.
  void reset();
  // Writes one register (the index the address port latched).
  void write(int reg, std::uint8_t value);
  // True when writing `value` to `reg` now would leave the chip as it is:
  // the register holds that value already, or the write would be dropped (a
  // waveform while WSE is clear). Such a write may be made ahead of its time
  // without changing a sample.
  bool write_changes_nothing(int reg, std::uint8_t value) const;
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
    std::uint8_t sustain = 0;                    // decay ends where level / 16 equals this
    std::uint16_t attenuation = 0;               // total level x 4 + key-scale level
    std::uint16_t am_mask = 0;                   // 0xFFFF when tremolo applies
    std::uint8_t waveform = 0;                   // 0-3 (register E0)
    std::uint32_t wave_at = Tables::wave_at(0);  // its place in Tables::wave
    // A modulator's last output and the one before (feedback averages the two).
    std::int16_t out = 0;
    std::int16_t prev = 0;
  };
  struct Channel {
    int fnum = 0;
    int block = 0;
    int key_scale = 0;       // block x 2 + one F-number bit (register 8 NTS)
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
    const std::uint8_t* rows = nullptr;                    // eg_clock row of each sample
    const std::uint64_t* window_steps = nullptr;           // the window's step masks
    int offset = 0;                                        // first sample's place in its window
    std::uint64_t in_block = 0;                            // bits 0 ... length - 1
    std::int16_t* out = nullptr;                           // where the block's samples go
    const std::uint8_t* eg_row(int i) const { return clock[rows[i]].data(); }
    // Bit i: the envelope steps in sample i at this effective rate.
    std::uint64_t steps(int rate) const { return (window_steps[rate] >> offset) & in_block; }
  };
  // What the passes over a block hand on (opl2_render.cpp), in one place so
  // that its rows keep fixed distances: a pass that stores into one row
  // while loading from another is slowed down badly where the two are a
  // multiple of 4 KiB apart (the processor takes the load for one of the
  // store), so no row that a pass stores into lies at such a distance from
  // one it reads. The chip keeps it so that the entries past a short block's
  // end hold values of earlier blocks, in range for the passes that work
  // whole vectors of 8.
  struct Scratch {
    alignas(64) std::int32_t mix[64]{};  // the block's output before clipping
    // The inputs of the lookup passes at hand: per sample a waveform
    // address (low 16 bits) and an envelope attenuation (above).
    alignas(64) std::uint32_t in[3][64]{};
    // Every operator's envelope output; each row has slack for the
    // sixteen-at-a-time fills to run past 64.
    alignas(64) std::uint16_t env[kOperators][80]{};
    // The modulators of the channels that sound, one lane each (those with
    // feedback first): the inputs of those with feedback (per sample, where
    // its phase lies in Tables::feedback_wave and where its envelope
    // attenuation starts in Tables::linear), their outputs as the feedback
    // chain works them out (entries of one width, so that one index reaches
    // them all), their shifts; and all outputs (the block's from entry 2 on,
    // after the two before it).
    alignas(64) const std::uint16_t* lane_wave[kChannels][64]{};
    alignas(64) const std::int16_t* lane_linear[kChannels][64]{};
    alignas(64) std::int64_t lane_chain[kChannels][66]{};
    std::uint64_t lane_shift[kChannels]{};
    alignas(64) std::int32_t lane_out[kChannels][66]{};
    const std::int32_t* mod_of[kChannels]{};  // each channel's outputs
    // Rhythm mode: the hi-hat's and the top cymbal's bare phases (the
    // cymbal's from entry 1 on, after the one of the sample before the
    // block) and the noise bits the hi-hat (bit 0) and snare drum (bit 3) see.
    alignas(64) std::uint32_t hh_phase[64]{};
    alignas(64) std::uint32_t tc_phase[72]{};
    alignas(64) std::uint32_t noise[64]{};
    bool noise_ready = false;  // noise[] already holds this block's
    // A channel below hearing (render_quiet): its modulator's bare phases
    // and its outputs (the block's from entry 2 on).
    alignas(64) std::uint32_t quiet_phase[64]{};
    alignas(64) std::int32_t quiet_out[66]{};
    bool restart[kOperators]{};  // the block begins with a key-on
    bool audible[kOperators]{};  // the operator can be heard in the block
  };

 private:
  // Derived values of opl2_chip.cpp.
  void update_operator_rates(int op);
  void update_operator_level(int op);
  void update_operator_step(int op);
  void update_channel(int ch);
  void update_keys();
  int tremolo_now() const;

  // Rendering of opl2_render.cpp: one block, in the compiled form the
  // processor runs best (render_path()).
  bool still() const;
  void render_block(Block& b);
  void render_block_portable(Block& b);
  void render_block_avx2(Block& b);
  void render_block_avx512(Block& b);
  // The passes, for the form `path` (which decides how tables are read).
  template <RenderPath path>
  void render_block_body(Block& b);
  void envelopes(Scratch& e, const Block& b);
  template <RenderPath path>
  int modulators(const int* channels, int count, Scratch& e, const Block& b);
  template <RenderPath path>
  void plain_modulator(int ch, int lane, Scratch& e, const Block& b);
  template <bool noise>
  void feedback_modulators(const int* channels, int count, Scratch& e, const Block& b);
  template <int N, bool noise>
  void feedback_modulators(const int* channels, Scratch& e, const Block& b);
  template <int M, int weight, RenderPath path>
  void carriers(const int* channels, Scratch& e, const Block& b);
  template <int M, int weight, RenderPath path>
  void sound(Scratch& e, const Block& b, const std::uint8_t* waveforms);
  template <int M, int weight>
  void wide_carriers(const int* channels, Scratch& e, const Block& b);
  void render_quiet(int ch, Scratch& e, const Block& b, int carrier_weight, bool modulator_heard);
  template <RenderPath path>
  void render_percussion(int lane, Scratch& e, const Block& b);
  void run_noise(int samples);

  const Tables& t_;
  Registers regs_;
  std::array<Operator, kOperators> op_{};
  std::array<Channel, kChannels> ch_{};
  std::uint64_t samples_ = 0;   // the chip's sample counter (LFO and envelope clocks)
  int tremolo_pos_ = 0;         // 0-209 (tremolo_attenuation), one step per 64 samples
  int tremolo_ = 0;             // the tremolo attenuation latched at the end of the last sample
  int vibrato_pos_ = 0;         // 0-7, one step per 1024 samples
  std::uint32_t noise_ = 1;     // 23-bit noise shift register
  std::uint32_t tc_phase_ = 0;  // the top cymbal's phase (10 bits) in the last rhythm sample
  Scratch scratch_;
};

}  // namespace kova::opl2
