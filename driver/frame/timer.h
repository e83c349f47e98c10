#pragma once
// The driver's timer interrupt (IRQ 0 at about 500 Hz), the background work
// on its private stack, the countdown timer, and two routines the whole
// driver shares (normalize_far, wait_ticks).
#include <cstdint>

#include "pc/machine/regs.h"
#include "pc/memory/far_ptr.h"

namespace kova::driver {

class Driver;

inline constexpr std::uint16_t kBackgroundStackBytes = 508;

// The interrupt of the timer's line (IRQ 0), and the BIOS's time-of-day
// interrupt, whose function 0 reads the tick count.
inline constexpr std::uint8_t kTimerVector = 0x08;
inline constexpr std::uint8_t kBiosClockVector = 0x1A;

// Divisors of timer channel 0: the BIOS's rate (18.2 interrupts a second;
// one input clock short of the BIOS's own 65536) and the driver's, 2386
// clocks (about 500 a second).
inline constexpr std::uint16_t kBiosTimerDivisor = 0xFFFF;
inline constexpr std::uint16_t kDriverTimerDivisor = 0x0952;
// The timer's input clock, as the driver's arithmetic takes it, and its
// clocks in a millisecond.
inline constexpr std::uint32_t kTimerHz = 1193180;
inline constexpr std::uint32_t kTimerClocksPerMs = 0x04A9;

// ES:DI turned into the equal pointer whose offset is below 16.
FarPtr normalize_far(FarPtr p);

class Timer {
 public:
  explicit Timer(Driver& driver) : d_(driver) {}
  void init();

  FarPtr interrupt_address() const { return interrupt_entry_; }
  void timer_interrupt(Regs& regs);
  void background_service();
  // Programs channel 0 with `divisor` (unless frozen) and recomputes chain_ratio.
  void set_timer_rate(std::uint16_t divisor);
  // Service 46's routine: BIOS rate, frozen.
  void timer_normal();
  // Waits until the BIOS tick count's low word has advanced by more than `ticks`.
  void wait_ticks(std::uint16_t ticks);
  // Whether the timer's line is requested again already (the interrupt
  // controller's request register): work running when this is so has run
  // into the next timer interrupt.
  bool tick_pending();
  void reset_background_stack();

  // Fields of the timer work.
  std::uint16_t timer_divisor = kBiosTimerDivisor;
  std::uint16_t chain_ratio = 0;
  std::uint16_t chain_count = 0;
  std::uint16_t timer_frozen = 0;
  std::int32_t countdown = 0;
  std::int32_t countdown_reload = 0;
  std::uint8_t countdown_done = 0;
  // The background stack and the stack pointer of the code it interrupted.
  FarPtr background_stack;  // lowest byte of the 508-byte stack
  std::uint16_t background_sp = 0;
  std::uint16_t saved_ss = 0, saved_sp = 0;
  // True while a background pass runs (for tests: it must never nest).
  bool in_background = false;
  int background_passes = 0;

 private:
  Driver& d_;
  FarPtr interrupt_entry_;
};

}  // namespace kova::driver
