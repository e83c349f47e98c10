#pragma once
/// @file
/// The virtual PC: one clock, the CPU's interrupt state, 1 MiB of memory, the
/// port space, the code map, and the motherboard devices (8259 pair, 8254,
/// keyboard). A card (Sound Blaster, OPL2, VGA ...) is made with the narrow
/// parts it needs (the scheduler, the audio bus, an interrupt line, a DMA
/// channel) and maps its ports with attach(IoBus&); kova::Pc assembles them.
///
/// Native guest code costs no virtual time by itself; time moves when it
/// touches the platform: a port access costs one I/O cycle, a software
/// interrupt a few microseconds. Pending hardware interrupts are delivered at
/// those touches while the interrupt flag is set: flags are saved, IF is
/// cleared, and the routine the vector table names is called.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/audio/audio_bus.h"
#include "pc/machine/clock.h"
#include "pc/machine/code_map.h"
#include "pc/machine/io_bus.h"
#include "pc/machine/keyboard.h"
#include "pc/machine/pic.h"
#include "pc/machine/pit.h"
#include "pc/machine/regs.h"
#include "pc/machine/scheduler.h"
#include "pc/memory/memory.h"

namespace kova {

/// The guest did something no real PC survives (a far call to nowhere, runaway
/// interrupt nesting, waiting for input that can never come ...). The machine
/// stops; the host reports the message and exits non-zero. It leaves
/// Pc::run() (or Machine::run_until()) as an exception; what() says what
/// the guest did.
class GuestFault : public std::runtime_error {
 public:
  /// A fault described by `what`.
  explicit GuestFault(const std::string& what) : std::runtime_error(what) {}
};

/// The CPU state that the platform model needs: the interrupt flag and the
/// stack pointer (which the driver's background work switches).
struct Cpu {
  bool interrupt_flag = false;  ///< IF: hardware interrupts are delivered while it is set
  std::uint16_t ss = 0;         ///< stack segment
  std::uint16_t sp = 0;         ///< stack pointer
};

/// Segments the platform reserves for native code.
inline constexpr std::uint16_t kBiosCodeSegment = 0xF000;

/// The motherboard of the virtual PC (Pc::machine()): its clock and
/// virtual time, memory, ports, interrupts and audio bus. A host program
/// mostly asks it for the time (now()), idles it (run_until()) and reaches
/// the audio bus (audio()).
class Machine {
 public:
  Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;
  ~Machine();

  // --- time ---
  /// Virtual time since power-on, in ticks of the 14.31818 MHz crystal.
  Ticks now() const { return scheduler_.now(); }
  /// The events of the devices, in virtual time.
  Scheduler& scheduler() { return scheduler_; }
  /// Advance virtual time by `ticks` (a platform touch that costs time), then
  /// deliver what became pending.
  void spend(Ticks ticks);
  /// Run the clock to `when` with interrupts delivered as they come (HLT-like
  /// idling of the host loop). This is how a program waits on the virtual PC:
  /// the timer interrupt, and with it the driver's background work, the
  /// sequencer and the DMA, move meanwhile. Interrupts come only while the
  /// CPU's interrupt flag is set, as it is in a running program.
  void run_until(Ticks when);
  /// Virtual time after which the machine stops with a fault; guards against
  /// guest loops that would never end.
  void set_time_limit(Ticks limit) { time_limit_ = limit; }
  /// The virtual time at which the machine stops with a fault.
  Ticks time_limit() const { return time_limit_; }

  // --- ports ---
  /// IN: reads port `port` (one I/O cycle of time, about 1 us).
  std::uint8_t in(std::uint16_t port) {
    // Inline when the I/O cycle passes no event: the cost of every port
    // access in the guest's hot loops.
    if (!tracing_ && fast_cycle()) {
      std::uint8_t value = io_.read(port);
      poll_interrupts();
      return value;
    }
    return in_slow(port);
  }
  /// OUT: writes `value` to port `port` (one I/O cycle of time).
  void out(std::uint16_t port, std::uint8_t value) {
    if (!tracing_ && fast_cycle()) {
      io_.write(port, value);
      poll_interrupts();
      return;
    }
    out_slow(port, value);
  }
  /// A 16-bit OUT to an 8-bit device: the bus splits it into two I/O
  /// cycles, the low byte to `port`, the high byte to port+1. It is one
  /// instruction, so no interrupt comes between the two; the device sees both
  /// bytes when the instruction ends.
  void outw(std::uint16_t port, std::uint16_t value) {
    if (!tracing_ && fast_cycle(2)) {
      io_.write16(port, value);
      poll_interrupts();
      return;
    }
    outw_slow(port, value);
  }
  /// The time of `cycles` I/O cycles taken at once, for a run of port
  /// accesses that nothing could tell from the same accesses one by one: true
  /// (and the time spent) when no event falls within them, the time limit is
  /// not passed, ports are not traced and no interrupt waits to be delivered
  /// (none can become pending before the next event). The caller then makes
  /// the writes (or reads, see in_repeat) through io(), to devices that start
  /// nothing (a VGA register), and touches nothing else but memory no event
  /// looks at before the next one.
  bool io_burst(int cycles) {
    if (tracing_ || (cpu_.interrupt_flag && pic_.pending())) return false;
    Ticks target = scheduler_.now() + cycles * kIoCycleTicks;
    return target <= time_limit_ && scheduler_.try_advance(target);
  }
  /// `count` INs of `port` whose values are dropped, as a delay loop makes
  /// them. When nothing could tell them from `count` calls of in() (see
  /// io_burst) their time is taken in one step and the reads follow it,
  /// which suits ports whose reads do the same whenever they come in that
  /// time (a status read that only brings a device's state up to date); a
  /// port whose value holds for ever (PortHandler::stable_until) is read
  /// once.
  void in_repeat(std::uint16_t port, int count) {
    if (io_burst(count)) {
      const bool holds = io_.stable_until(port, 0xFF, scheduler_.now()) == Scheduler::kNever;
      for (int i = 0; i < (holds ? 1 : count); ++i) io_.read(port);
      return;
    }
    for (int i = 0; i < count; ++i) in(port);
  }
  /// The polling loop `do v = in(port); while ((v & mask) != want);` with the
  /// same reads, virtual time and interrupt delivery, and the final value.
  /// Reads that a device declares unable to change (PortHandler::stable_until)
  /// are passed over in one step instead of one by one, unless ports are
  /// traced. Like the loop it has no time limit but the machine's.
  std::uint8_t in_until(std::uint16_t port, std::uint8_t mask, std::uint8_t want);
  /// The port space the devices attach their handlers to.
  IoBus& io() { return io_; }

  /// Every port access the guest makes can be recorded, for tests.
  struct PortAccess {
    Ticks when;          ///< virtual time of the access
    std::uint16_t port;  ///< the port
    std::uint8_t value;  ///< the byte read or written
    bool write;          ///< OUT rather than IN
  };
  /// Starts (true) or stops recording every port access in port_trace().
  void trace_ports(bool on) { tracing_ = on; }
  /// The port accesses recorded so far, oldest first.
  std::vector<PortAccess>& port_trace() { return trace_; }

  // --- CPU ---
  /// The CPU state: the interrupt flag and the stack.
  Cpu& cpu() { return cpu_; }
  /// CLI: hardware interrupts wait.
  void cli() { cpu_.interrupt_flag = false; }
  /// STI: hardware interrupts are delivered again, those pending at once.
  void sti();
  /// Whether the interrupt flag is set.
  bool interrupts_enabled() const { return cpu_.interrupt_flag; }

  /// INT n: flags pushed, IF cleared, the vector's routine called; its return
  /// (IRET) restores the flags in `regs.flags`, IF included.
  void int86(std::uint8_t vector, Regs& regs);
  /// Calls a handler as an interrupt would (PUSHF + far CALL), for chaining.
  /// The handler's registers come back in `regs`; its IRET sets the CPU's IF,
  /// and `regs.flags` keeps the caller's own flags image.
  void call_handler(FarPtr target, Regs& regs);
  /// A plain far call.
  void call_far(FarPtr target, Regs& regs);

  // --- interrupt vector table ---
  /// Interrupt vector `n` as the table at 0000:0000 holds it.
  FarPtr vector(std::uint8_t n) const { return memory_.read_far(FarPtr(0, std::uint16_t(n * 4))); }
  /// Points interrupt vector `n` at `target`.
  void set_vector(std::uint8_t n, FarPtr target) { memory_.write_far(FarPtr(0, std::uint16_t(n * 4)), target); }

  /// The 1 MiB real-mode address space.
  Memory& memory() { return memory_; }
  /// The 1 MiB real-mode address space, to read.
  const Memory& memory() const { return memory_; }
  /// The native routines at far addresses (BIOS, DOS, the driver's handlers).
  CodeMap& code() { return code_; }
  /// The 8259 interrupt controller pair.
  Pic& pic() { return pic_; }
  /// The 8254 timer.
  Pit& pit() { return pit_; }
  /// The keyboard controller.
  Keyboard& keyboard() { return keyboard_; }
  /// Every sound source of the PC feeds this bus.
  AudioBus& audio() { return audio_; }

  /// Deliver pending hardware interrupts if IF allows (called at every touch).
  void poll_interrupts() {
    if (cpu_.interrupt_flag && pic_.pending()) deliver_interrupts();
  }

 private:
  void deliver_interrupts();
  void check_time_limit();
  std::uint8_t in_slow(std::uint16_t port);
  void out_slow(std::uint16_t port, std::uint8_t value);
  void outw_slow(std::uint16_t port, std::uint16_t value);
  // One I/O cycle of time when no event falls in it and the time limit is
  // not passed; the interrupts pending before the access are delivered.
  bool fast_cycle(int cycles = 1) {
    Ticks target = scheduler_.now() + cycles * kIoCycleTicks;
    if (target > time_limit_ || !scheduler_.try_advance(target)) return false;
    poll_interrupts();
    return true;
  }
  void run_routine(FarPtr target, Regs& regs);

  Scheduler scheduler_;
  Memory memory_;
  IoBus io_;
  CodeMap code_;
  Cpu cpu_;
  Pic pic_;
  Pit pit_;
  Keyboard keyboard_;
  AudioBus audio_;
  Ticks time_limit_ = ticks_from_seconds(4 * 3600.0);
  int nesting_ = 0;
  bool tracing_ = false;
  std::vector<PortAccess> trace_;
};

}  // namespace kova
