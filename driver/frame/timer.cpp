#include "driver/frame/timer.h"

#include "driver/frame/driver.h"
#include "pc/machine/pic_ports.h"
#include "pc/machine/pit_ports.h"

namespace kova::driver {

FarPtr normalize_far(FarPtr p) {
  std::uint32_t linear = (std::uint32_t(p.segment) << 4) + p.offset;
  return FarPtr(std::uint16_t(linear >> 4), std::uint16_t(linear & 0xF));
}

void Timer::init() {
  background_stack = d_.data_alloc(kBackgroundStackBytes, 16);
  interrupt_entry_ = d_.add_routine("timer_interrupt", [this](Regs& r) { timer_interrupt(r); });
  d_.set_service(KvService::kCountdownSet, [this](Regs& r) {
    Machine& m = d_.machine();
    std::uint32_t clocks = std::uint32_t(r.bx) * kTimerClocksPerMs;
    m.cli();
    countdown = std::int32_t(clocks);
    countdown_reload = std::int32_t(clocks);
    countdown_done = 0;
    m.sti();
  });
  d_.set_service(KvService::kCountdownRestart, [this](Regs&) {
    countdown = countdown_reload;
    countdown_done = 0;
  });
  d_.set_service(KvService::kCountdownDone, [this](Regs& r) { r.ax = countdown_done; });
  d_.set_service(KvService::kTimerNormal, [this](Regs&) { timer_normal(); });
  d_.set_service(KvService::kTimerDivisor, [this](Regs& r) { r.ax = timer_divisor; });
}

void Timer::reset_background_stack() {
  background_sp = std::uint16_t(background_stack.offset + kBackgroundStackBytes);
}

void Timer::set_timer_rate(std::uint16_t divisor) {
  if (timer_frozen == 1) return;
  chain_ratio = std::uint16_t(kBiosTimerDivisor / divisor);
  chain_count = chain_ratio;  // the next interrupt calls the BIOS handler
  Machine& m = d_.machine();
  m.out(pit_port::kControl, pit_port::kChannel0RateGenerator);
  m.out(pit_port::kChannel0, std::uint8_t(divisor));
  m.out(pit_port::kChannel0, std::uint8_t(divisor >> 8));
}

void Timer::timer_normal() {
  Machine& m = d_.machine();
  m.cli();
  set_timer_rate(kBiosTimerDivisor);
  timer_frozen = 1;
  m.sti();
}

void Timer::timer_interrupt(Regs& regs) {
  const Regs saved = regs;
  Machine& m = d_.machine();
  m.cli();
  if (d_.output_flags & output_flag::kSongOutputs) d_.music().seq_tick();
  if (++d_.busy_count != 0) {
    ++d_.background_pending;
  } else {
    background_service();
  }
  if (++chain_count >= chain_ratio) {
    chain_count = 0;
    Regs bios = saved;
    bios.flags = std::uint16_t(bios.flags & ~flag::kInterrupt);
    m.call_handler(d_.saved_int8, bios);  // the BIOS handler acknowledges the controller
  } else {
    m.out(pic_port::kMasterCommand, pic_port::kEoi);
  }
  --d_.busy_count;
  regs = saved;
}

void Timer::background_service() {
  Machine& m = d_.machine();
  Cpu& cpu = m.cpu();
  m.cli();
  saved_ss = cpu.ss;
  saved_sp = cpu.sp;
  cpu.ss = background_stack.segment;
  cpu.sp = background_sp;
  in_background = true;
  ++background_passes;
  m.sti();

  // The 32-bit subtraction wraps as the CPU's does: about 1800 s below
  // zero the count turns positive again, and the done flag stays set.
  countdown = std::int32_t(std::uint32_t(countdown) - timer_divisor);
  if (countdown < 0) countdown_done = 1;
  if (d_.output_flags & output_flag::kPolyRunning) d_.poly().poly_mix();
  if (d_.digital().voice_autopoll != 0) d_.digital().voice_poll();

  m.cli();
  in_background = false;
  cpu.ss = saved_ss;
  cpu.sp = saved_sp;
}

bool Timer::tick_pending() {
  Machine& m = d_.machine();
  m.out(pic_port::kMasterCommand, pic_port::kReadRequests);
  return (m.in(pic_port::kMasterCommand)&0x01) != 0;  // line 0, the timer's
}

void Timer::wait_ticks(std::uint16_t ticks) {
  Machine& m = d_.machine();
  Regs r;
  r.ax = 0x0000;
  m.int86(kBiosClockVector, r);
  std::uint16_t first = r.dx;
  for (;;) {
    Regs q;
    q.ax = 0x0000;
    m.int86(kBiosClockVector, q);
    if (std::uint16_t(q.dx - first) > ticks) return;
  }
}

}  // namespace kova::driver
