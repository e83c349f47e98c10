#pragma once
// The 8254 programmable interval timer at 0x40-0x43 (input 1193182 Hz) and
// system control port B at 0x61.
//
// Control word (0x43): bits 7-6 channel, bits 5-4 access (00 latch, 01 low
// byte, 10 high byte, 11 low then high), bits 3-1 mode, bit 0 BCD (ignored:
// binary only). A latch holds the count of its moment until it is read; a
// second latch before that read is ignored.
// Read-back (bits 7-6 = 11): bit 5 clear latches the count and bit 4 clear
// the status of every channel whose bit is set among bits 3-1 (channel 2 to
// 0). The status byte, read before the count: bit 7 the output, bit 6 null
// count (a count written and not yet loaded into the counter), bits 5-0 the
// access, mode and BCD bits of the control word.
// Channel 0 drives IRQ 0 on every rising edge of its output; channel 2 is
// gated by port 0x61 bit 0 and its output, ANDed with port 0x61 bit 1,
// drives the PC speaker.
// Port 0x61 reads: bit 0 gate 2, bit 1 speaker data, bit 4 refresh toggle
// (channel 1, every 15 us), bit 5 output of channel 2.
//
// Every channel's output is a function of its state and time, computed
// analytically: nothing runs per input clock. The input clock's edges lie on
// the grid of multiples of kPitTicks; a count written between two edges is
// loaded on the next one. Per mode, for a count N loaded at clock edge S:
//   0  low from the write (the first byte of a two-byte count already) until
//      S + N clocks, then high; a low gate suspends counting
//   1  gate-triggered one-shot: low from the clock after the trigger for N clocks
//   2  high, low for the last clock of every N-clock period
//   3  square wave: high for ceil(N/2) clocks, low for floor(N/2); the
//      counter steps by two from N (an odd N: from N - 1) in each half
//   4  high, low for one clock N clocks after S
//   5  as 4, started by a rising gate
// A count written to a running mode 2 or 3 channel without a new control word
// takes over at the end of the current period (mode 2) or half-cycle (mode 3).
#include <cstdint>

#include "pc/machine/clock.h"
#include "pc/machine/pic.h"

namespace kova {

class IoBus;
class Scheduler;

class Pit {
 public:
  static constexpr Ticks kNoEdge = INT64_MAX;

  struct Channel {
    std::uint8_t mode = 3;
    std::uint8_t access = 3;
    std::uint32_t reload = 0x10000;   // count of the running pattern (0 means 65536)
    std::uint32_t written = 0x10000;  // the count register: the last count written
    bool low_byte_next = true;        // write toggle for access mode 3
    bool read_low_next = true;
    std::uint16_t partial = 0;  // low byte waiting for its high byte
    bool latched = false;
    std::uint16_t latch = 0;
    bool status_latched = false;
    std::uint8_t status = 0;
    std::uint8_t control = 0x36;  // bits 5-0 of the last control word
    Ticks loads_at = 0;           // when the count written reaches the counter (kNoEdge: at a trigger)
    bool counting = false;        // a count has been loaded (modes 1 and 5: and triggered)
    Ticks start = 0;              // clock edge at which the running count was loaded
    bool gate = true;
    std::int64_t held_clocks = 0;  // modes 0 and 4, gate low: clocks counted before it fell
    // A count taken over by a running mode 2 or 3 channel at `next_from`, with
    // its pattern's origin at `next_start`.
    Ticks next_from = kNoEdge;
    Ticks next_start = 0;
    std::uint32_t next_reload = 0;
  };

  // A channel output that repeats: high for the first `high` ticks of every
  // `period` ticks counted from `origin`, valid until `until`.
  struct Periodic {
    Ticks origin, period, high, until;
  };

  // Told just before channel 2's output or port 0x61 changes, with the time
  // of the change, so the speaker can catch up under the old state.
  using SpeakerListener = void (*)(void* context, Ticks when);

  // `irq`: the line channel 0 drives (IRQ 0).
  Pit(Scheduler& scheduler, IrqLine irq);
  void attach(IoBus& bus);
  void set_speaker_listener(SpeakerListener listener, void* context) {
    speaker_listener_ = listener;
    speaker_context_ = context;
  }

  std::uint8_t read(std::uint16_t port);
  void write(std::uint16_t port, std::uint8_t value);

  const Channel& channel(int n) const { return ch_[n]; }
  // Input clocks per interrupt of channel 0.
  std::uint32_t channel0_period() const { return ch_[0].reload; }
  // When channel 0 next raises IRQ 0 (Scheduler::kNever when it is stopped).
  Ticks channel0_next_edge() const;
  // A channel's output at a time at or after its last change of state.
  bool output(int n, Ticks when) const;
  // The first time after `when` at which the output differs from its level at
  // `when`; kNoEdge when it holds for good.
  Ticks next_edge(int n, Ticks when) const;
  // True when the output from `when` on repeats (modes 2 and 3 counting).
  bool periodic(int n, Ticks when, Periodic& out) const;
  // What the speaker cone sees: OUT2 AND port 0x61 bit 1.
  bool speaker_enabled() const { return (port61_ & 2) != 0; }
  bool speaker_level(Ticks when) const { return speaker_enabled() && output(2, when); }
  std::uint8_t port61() const { return port61_; }
  // Counter value as a latch would read it now.
  std::uint16_t count(int n, Ticks when) const;

  // The input clock edge that follows `t` (a count written at `t` is loaded there).
  static Ticks next_clock(Ticks t) { return (t / kPitTicks + 1) * kPitTicks; }

 private:
  struct Pattern {
    Ticks start;
    std::uint32_t reload;
  };
  static void on_channel0(void* self, Ticks when);
  Pattern pattern_at(const Channel& c, Ticks when) const;
  Ticks pattern_edge(const Channel& c, const Pattern& p, Ticks when) const;
  void load(int n, std::uint32_t value);
  void latch_count(int n, Ticks now);
  void read_back(std::uint8_t command, Ticks now);
  void set_gate(bool gate);
  void settle(int n, Ticks now);
  void arm_channel0();
  void speaker_will_change();

  Scheduler& scheduler_;
  IrqLine irq_;
  Channel ch_[3];
  std::uint8_t port61_ = 0;
  int slot_ = -1;
  SpeakerListener speaker_listener_ = nullptr;
  void* speaker_context_ = nullptr;
};

}  // namespace kova
