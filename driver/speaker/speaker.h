#pragma once
// A digitized sound on the PC speaker by pulse-width modulation: for the
// length of the sound the system timer ticks at the playback rate and
// pwm_isr, in place of the driver's timer routine, starts timer channel 2 on
// a one-shot of pwm_width_table[sample] clocks on every tick. Channel 2's
// output is low for that long and high for the rest of the tick, so the
// cone's average position follows the sample.
//
// Services 21 (halt), 27 (start a VOC image's first sound block), 28 (busy),
// 64 (start a WAV image's data), 67 (tick rate of later starts).
#include <array>
#include <cstdint>

#include "pc/machine/regs.h"
#include "pc/memory/far_ptr.h"

namespace kova::driver {

class Driver;

// Pulse length in timer clocks (0 to 63) for each unsigned 8-bit sample: a
// steep S-curve, 32 at silence (128), flat towards both ends.
extern const std::array<std::uint8_t, 256> pwm_width_table;

class SpeakerPwm {
 public:
  // The lowest tick rate whose divisor still fits the 8 bits the start uses.
  static constexpr std::uint16_t kMinTickRate = 4661;
  // VOC time constants above this give sample rates that do not fit 16 bits.
  static constexpr std::uint8_t kMaxTimeConstant = 240;

  explicit SpeakerPwm(Driver& driver) : d_(driver) {}
  void init();

  // Services 27 and 64; the value is what AX answers.
  std::uint16_t start_voc(FarPtr image);
  std::uint16_t start_wav(FarPtr image);
  // Puts the timer, the speaker, channel 2 and vector 8 back.
  void pwm_halt();
  // The timer interrupt while a sound plays.
  void pwm_isr(Regs& regs);
  FarPtr isr_address() const { return isr_entry_; }

  std::uint16_t pwm_tick_rate = 18643;
  std::uint8_t pwm_active = 0;
  FarPtr pwm_saved_vector;
  std::uint16_t pwm_segment = 0;
  std::uint32_t pwm_position = 0;  // 16.16: offset from pwm_segment, fraction
  std::uint32_t pwm_step = 0;      // 16.16: sample rate / tick rate
  // Playback ends on the first tick whose offset is at least this. Held in
  // 32 bits so that a sound may run to the very end of its 64 KiB segment.
  std::uint32_t pwm_end = 0;

 private:
  // The start common to both services once the image has given its sample
  // rate and the offsets (from `base`) of its first and past-the-last
  // sample; false when the rate or the tick rate is refused.
  bool begin(std::uint16_t base, std::uint32_t rate, std::uint32_t first, std::uint32_t end);
  // Steps 1 and 2 of a start: stop what plays, find the paragraph base.
  FarPtr enter(FarPtr image);
  // The first sound block (type 1) of the VOC image whose paragraph base
  // is `p`, walking the blocks from the end of its header: its offset from
  // the base, and whether it is the image's first block.
  struct SoundBlock {
    bool found = false;
    bool first = true;
    std::uint32_t offset = 0;
  };
  SoundBlock find_sound_block(FarPtr p) const;
  // Starts the block; false when its time constant or the tick rate is refused.
  bool begin_sound_block(FarPtr p, const SoundBlock& block);
  // Byte `offset` of the image's segment.
  std::uint8_t image_byte(FarPtr p, std::uint32_t offset) const;
  // The position has reached the end of the data (or of its segment).
  bool at_end() const { return (pwm_position >> 16) >= pwm_end || pwm_wrapped_; }

  Driver& d_;
  FarPtr isr_entry_;
  // Set when the position has run past the end of its segment.
  bool pwm_wrapped_ = false;
};

}  // namespace kova::driver
