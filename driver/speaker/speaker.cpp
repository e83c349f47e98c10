#include "driver/speaker/speaker.h"

#include <algorithm>

#include "driver/frame/driver.h"

namespace kova::driver {

namespace {
constexpr std::uint32_t kSegmentEnd = 0x10000;
}

void SpeakerPwm::init() {
  isr_entry_ = d_.add_routine("pwm_isr", [this](Regs& r) { pwm_isr(r); });
  d_.set_service(21, [this](Regs&) {
    if (!pwm_active) return;  // nothing plays: the timer, speaker and vector 8 stay as they are
    d_.machine().cli();
    pwm_halt();
  });
  d_.set_service(27, [this](Regs& r) { r.ax = start_voc(FarPtr(r.es, r.di)); });
  d_.set_service(28, [this](Regs& r) { r.ax = pwm_active; });
  d_.set_service(64, [this](Regs& r) { r.ax = start_wav(FarPtr(r.es, r.di)); });
  d_.set_service(67, [this](Regs& r) { pwm_tick_rate = r.bx; });
}

FarPtr SpeakerPwm::enter(FarPtr image) {
  d_.machine().cli();
  if (pwm_active) pwm_halt();
  return normalize_far(image);  // paragraph base and an offset of 0 to 15
}

std::uint16_t SpeakerPwm::start_voc(FarPtr image) {
  Machine& m = d_.machine();
  const Memory& mem = d_.memory();
  const FarPtr p = enter(image);
  auto byte_at = [&](std::uint32_t off) { return mem.read8(FarPtr(p.segment, std::uint16_t(off))); };
  // Walk the blocks from the end of the 26-byte header to the first sound
  // block. The walk stays inside the image's 64 KiB segment, so that no
  // image, however its lengths are wrong, can make it run for ever.
  std::uint32_t block = p.offset + 26u;
  bool first = true;
  for (;;) {
    if (block + 5 > kSegmentEnd) {
      m.sti();
      return 0;  // no sound block before the segment's end: nothing plays
    }
    const std::uint8_t type = byte_at(block);
    if (type == 0) {
      m.sti();
      return 0;  // the terminator: nothing plays
    }
    if (type == 1) break;
    block += 4u + (std::uint32_t(byte_at(block + 1)) | (std::uint32_t(byte_at(block + 2)) << 8));
    first = false;
  }
  const std::uint32_t length = std::uint32_t(byte_at(block + 1)) | (std::uint32_t(byte_at(block + 2)) << 8);
  const std::uint8_t time_constant = byte_at(block + 4);
  bool started = false;
  if (time_constant <= kMaxTimeConstant) {
    const std::uint32_t rate = 1000000u / (256u - time_constant);
    // The first block plays from its 27th sound byte until the offset from the
    // paragraph base reaches its length word. A later block would end early
    // by that rule (or at once), so it plays the whole block: from its first
    // sound byte (after the time constant and pack bytes) to its last.
    if (first)
      started = begin(p.segment, rate, block + 32, length);
    else
      started = begin(p.segment, rate, block + 6, std::min(block + 4 + length, kSegmentEnd));
  }
  m.sti();
  return started ? 0 : 0xFFFF;
}

std::uint16_t SpeakerPwm::start_wav(FarPtr image) {
  Machine& m = d_.machine();
  const Memory& mem = d_.memory();
  const FarPtr p = enter(image);
  auto word_at = [&](std::uint32_t off) { return mem.read16(FarPtr(p.segment, std::uint16_t(p.offset + off))); };
  // The 44-byte RIFF header: the low halves of the sample rate (offset 24)
  // and of the data length (offset 40); the data follows the header.
  const std::uint32_t rate = word_at(24);
  const std::uint32_t length = word_at(40);
  const std::uint32_t first = p.offset + 44u;
  const bool started = begin(p.segment, rate, first, std::min(first + length, kSegmentEnd));
  m.sti();
  return started ? 1 : 0xFFFF;
}

bool SpeakerPwm::begin(std::uint16_t base, std::uint32_t rate, std::uint32_t first, std::uint32_t end) {
  // A rate of 0 would hold one sample for ever; tick rates below the minimum
  // give a divisor whose low 8 bits are wrong or 0.
  if (rate == 0 || pwm_tick_rate < kMinTickRate) return false;
  Machine& m = d_.machine();
  const std::uint32_t ticks = pwm_tick_rate;
  pwm_step = ((rate / ticks) << 16) | (((rate % ticks) << 16) / ticks);
  pwm_end = end;
  pwm_saved_vector = m.vector(0x08);
  m.set_vector(0x08, isr_entry_);
  m.out(0x43, 0xB0);  // channel 2: low then high byte, mode 0 (one-shot), binary
  pwm_segment = base;
  pwm_position = (first << 16) | (pwm_position & 0xFFFF);  // the fraction carries over
  pwm_wrapped_ = first >= kSegmentEnd;
  m.out(0x61, std::uint8_t(m.in(0x61) | 0x03));  // gate 2 and speaker data on
  d_.timer().set_timer_rate(std::uint16_t((kTimerHz / ticks) & 0xFF));
  pwm_active = 1;
  return true;
}

void SpeakerPwm::pwm_isr(Regs&) {
  Machine& m = d_.machine();
  Timer& timer = d_.timer();
  // The countdown goes on at 64 clocks a tick; the borrow of the 32-bit
  // subtraction marks the tick on which it passes below zero.
  const std::uint32_t left = std::uint32_t(timer.countdown);
  timer.countdown_done = std::uint8_t(timer.countdown_done + (left < 64 ? 1 : 0));
  timer.countdown = std::int32_t(left - 64);

  // Each tick steps the position on and then plays the sample there, so the
  // first sample played is the one a step past the start. The end is
  // checked before every read: a sound with nothing to play ends on its
  // first tick, and the tick whose step reaches the end ends it there,
  // without reading the byte past the data.
  if (!at_end()) {
    const std::uint32_t next = pwm_position + pwm_step;
    pwm_wrapped_ = next < pwm_position;  // ran past the end of the segment
    pwm_position = next;
  }
  if (at_end()) {
    pwm_halt();
    m.out(0x20, 0x20);
    return;
  }
  const std::uint8_t sample = d_.memory().read8(FarPtr(pwm_segment, std::uint16_t(pwm_position >> 16)));
  // Channel 2's output drops at the first byte and rises again that many
  // clocks after the second: the pulse for this tick.
  m.out(0x42, pwm_width_table[sample]);
  m.out(0x42, 0);
  m.out(0x20, 0x20);
}

void SpeakerPwm::pwm_halt() {
  Machine& m = d_.machine();
  Timer& timer = d_.timer();
  m.out(0x43, 0x34);
  timer.set_timer_rate(timer.timer_divisor);  // back to the driver's rate
  m.out(0x61, std::uint8_t(m.in(0x61) & ~0x03));  // speaker off
  // The last speaker note's divisor, with no mode byte: channel 2 stays in
  // mode 0 until the next note sets its own mode.
  const std::uint16_t divisor = d_.music().speaker_divisor;
  m.out(0x42, std::uint8_t(divisor));
  m.out(0x42, std::uint8_t(divisor >> 8));
  pwm_active = 0;
  m.set_vector(0x08, pwm_saved_vector);  // the driver's timer routine is back
}

}  // namespace kova::driver
