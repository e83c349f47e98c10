#include "driver/speaker/speaker.h"

#include <algorithm>

#include "driver/digital/voc.h"
#include "driver/frame/driver.h"
#include "pc/machine/pic_ports.h"
#include "pc/machine/pit_ports.h"

namespace kova::driver {

namespace {
constexpr std::uint32_t kSegmentEnd = 0x10000;
}

void SpeakerPwm::init() {
  isr_entry_ = d_.add_routine("pwm_isr", [this](Regs& r) { pwm_isr(r); });
  d_.set_service(KvService::kSpeakerHalt, [this](Regs&) {
    if (!pwm_active) return;  // nothing plays: the timer, speaker and vector 8 stay as they are
    d_.machine().cli();
    pwm_halt();
  });
  d_.set_service(KvService::kSpeakerStartVoc, [this](Regs& r) { r.ax = start_voc(FarPtr(r.es, r.di)); });
  d_.set_service(KvService::kSpeakerBusy, [this](Regs& r) { r.ax = pwm_active; });
  d_.set_service(KvService::kSpeakerStartWav, [this](Regs& r) { r.ax = start_wav(FarPtr(r.es, r.di)); });
  d_.set_service(KvService::kSpeakerTickRate, [this](Regs& r) { pwm_tick_rate = r.bx; });
}

FarPtr SpeakerPwm::enter(FarPtr image) {
  d_.machine().cli();
  if (pwm_active) pwm_halt();
  return normalize_far(image);  // paragraph base and an offset of 0 to 15
}

std::uint16_t SpeakerPwm::start_voc(FarPtr image) {
  Machine& m = d_.machine();
  const FarPtr p = enter(image);
  const SoundBlock block = find_sound_block(p);
  // No sound block before the terminator or the segment's end: nothing plays.
  const bool started = block.found && begin_sound_block(p, block);
  m.sti();
  return started || !block.found ? 0 : kServiceFailed;
}

SpeakerPwm::SoundBlock SpeakerPwm::find_sound_block(FarPtr p) const {
  // The walk stays inside the image's 64 KiB segment, so that no image,
  // however its lengths are wrong, can make it run for ever.
  SoundBlock b;
  b.offset = p.offset + voc::kHeaderBytes;
  for (;;) {
    if (b.offset + 5 > kSegmentEnd) return SoundBlock{};
    const std::uint8_t type = image_byte(p, b.offset);
    if (type == voc::kTerminator) return SoundBlock{};
    if (type == voc::kSound) break;
    b.offset +=
        4u + (std::uint32_t(image_byte(p, b.offset + 1)) | (std::uint32_t(image_byte(p, b.offset + 2)) << 8));
    b.first = false;
  }
  b.found = true;
  return b;
}

bool SpeakerPwm::begin_sound_block(FarPtr p, const SoundBlock& b) {
  const std::uint32_t block = b.offset;
  const std::uint32_t length =
      std::uint32_t(image_byte(p, block + 1)) | (std::uint32_t(image_byte(p, block + 2)) << 8);
  const std::uint8_t time_constant = image_byte(p, block + 4);
  if (time_constant > kMaxTimeConstant) return false;
  const std::uint32_t rate = 1000000u / (256u - time_constant);
  // The first block plays from its 27th sound byte until the offset from the
  // paragraph base reaches its length word. A later block would end early
  // by that rule (or at once), so it plays the whole block: from its first
  // sound byte (after the time constant and pack bytes) to its last.
  if (b.first) return begin(p.segment, rate, block + 32, length);
  return begin(p.segment, rate, block + 6, std::min(block + 4 + length, kSegmentEnd));
}

std::uint8_t SpeakerPwm::image_byte(FarPtr p, std::uint32_t offset) const {
  return d_.memory().read8(FarPtr(p.segment, std::uint16_t(offset)));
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
  return started ? 1 : kServiceFailed;
}

bool SpeakerPwm::begin(std::uint16_t base, std::uint32_t rate, std::uint32_t first, std::uint32_t end) {
  // A rate of 0 would hold one sample for ever; tick rates below the minimum
  // give a divisor whose low 8 bits are wrong or 0.
  if (rate == 0 || pwm_tick_rate < kMinTickRate) return false;
  Machine& m = d_.machine();
  const std::uint32_t ticks = pwm_tick_rate;
  pwm_step = ((rate / ticks) << 16) | (((rate % ticks) << 16) / ticks);
  pwm_end = end;
  pwm_saved_vector = m.vector(kTimerVector);
  m.set_vector(kTimerVector, isr_entry_);
  m.out(pit_port::kControl, pit_port::kChannel2OneShot);
  pwm_segment = base;
  pwm_position = (first << 16) | (pwm_position & 0xFFFF);  // the fraction carries over
  pwm_wrapped_ = first >= kSegmentEnd;
  m.out(pit_port::kPortB, std::uint8_t(m.in(pit_port::kPortB) | pit_port::kGate2 | pit_port::kSpeakerData));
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
    m.out(pic_port::kMasterCommand, pic_port::kEoi);
    return;
  }
  const std::uint8_t sample = d_.memory().read8(FarPtr(pwm_segment, std::uint16_t(pwm_position >> 16)));
  // Channel 2's output drops at the first byte and rises again that many
  // clocks after the second: the pulse for this tick.
  m.out(pit_port::kChannel2, pwm_width_table[sample]);
  m.out(pit_port::kChannel2, 0);
  m.out(pic_port::kMasterCommand, pic_port::kEoi);
}

void SpeakerPwm::pwm_halt() {
  Machine& m = d_.machine();
  Timer& timer = d_.timer();
  m.out(pit_port::kControl, pit_port::kChannel0RateGenerator);
  timer.set_timer_rate(timer.timer_divisor);  // back to the driver's rate
  m.out(pit_port::kPortB, std::uint8_t(m.in(pit_port::kPortB) & ~(pit_port::kGate2 | pit_port::kSpeakerData)));
  // The last speaker note's divisor, with no mode byte: channel 2 stays in
  // mode 0 until the next note sets its own mode.
  const std::uint16_t divisor = d_.music().speaker_divisor;
  m.out(pit_port::kChannel2, std::uint8_t(divisor));
  m.out(pit_port::kChannel2, std::uint8_t(divisor >> 8));
  pwm_active = 0;
  m.set_vector(kTimerVector, pwm_saved_vector);  // the driver's timer routine is back
}

}  // namespace kova::driver
