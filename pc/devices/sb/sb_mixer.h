#pragma once
// The Sound Blaster Pro's mixer chip: register index at base+4, data at
// base+5.
//
//   0x00  reset (write any value): every register back to its reset value
//   0x04  voice (DSP) volume   left level in bits 7-4, right in bits 3-0
//   0x0A  microphone level     bits 2-0
//   0x0C  input select, filter bits 2-1 source (0, 2 mic; 1 CD; 3 line),
//                              bit 3 filter, bit 5 input filter off
//   0x0E  output / stereo      bit 1 stereo, bit 5 output filter off
//   0x22  master volume        left / right nibbles
//   0x26  FM volume            left / right nibbles
//   0x28  CD volume            left / right nibbles
//   0x2E  line-in volume       left / right nibbles
// These read back what was written; registers the chip does not have read
// 0xFF and ignore writes. Reset values: 0xCC (-12 dB) for voice, master and
// FM, 0 for the others, as Creative documents for these registers.
//
// Levels: a nibble of 0-15 attenuates in 4 dB steps, 15 = 0 dB, 0 = -60 dB.
// The audio bus is mono, so a source's gain is the mean of its left and
// right gains, times the master's. The master level acts on the card's own
// outputs (the DSP and the FM chip), never on the motherboard's PC speaker.
//
// The FM chip is a separate device that adds its own bus source; whoever
// builds the PC hands that source to `attach_fm_source` so that register
// 0x26 and the master level reach it.
#include <array>
#include <cstdint>

namespace kova {

class AudioBus;
class IoBus;
class Scheduler;

class SbMixer {
 public:
  // `voice_source`: the DSP's source on the audio bus.
  SbMixer(Scheduler& scheduler, AudioBus& audio, std::uint16_t base, int voice_source);
  SbMixer(const SbMixer&) = delete;
  SbMixer& operator=(const SbMixer&) = delete;
  // Maps the index and data ports at base+4 and base+5.
  void attach(IoBus& bus);

  // The FM chip's bus source; its gain follows registers 0x26 and 0x22 from now on.
  void attach_fm_source(int source);

  std::uint8_t reg(std::uint8_t index) const { return regs_[index]; }
  // Linear gain of one nibble level (0-15).
  static float level_gain(int nibble);
  // The mono gain that a left/right register gives.
  static float pair_gain(std::uint8_t value);

  std::uint8_t read(std::uint16_t port);
  void write(std::uint16_t port, std::uint8_t value);

 private:
  void reset();
  void apply_levels();
  static bool known(std::uint8_t index);

  Scheduler& scheduler_;
  AudioBus& audio_;
  std::uint16_t base_;
  int voice_source_;
  int fm_source_ = -1;
  std::uint8_t index_ = 0;
  std::array<std::uint8_t, 256> regs_{};
};

}  // namespace kova
