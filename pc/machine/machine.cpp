#include "pc/machine/machine.h"

#include <cstdio>

namespace kova {

namespace {
constexpr int kMaxNesting = 64;

std::string hex_far(FarPtr p) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X:%04X", p.segment, p.offset);
  return buf;
}
}  // namespace

Machine::Machine()
    : pit_(scheduler_, IrqLine(pic_, 0)), keyboard_(scheduler_, IrqLine(pic_, 1)), audio_(scheduler_) {
  pic_.attach(io_);
  pit_.attach(io_);
  keyboard_.attach(io_);
}

Machine::~Machine() = default;

void Machine::check_time_limit() {
  if (scheduler_.now() > time_limit_)
    throw GuestFault("virtual time limit of " + std::to_string(seconds_from_ticks(time_limit_)) +
                     " s reached; the guest did not finish");
}

void Machine::spend(Ticks ticks) {
  Ticks target = scheduler_.now() + ticks;
  if (scheduler_.next_event() <= target) {
    scheduler_.run_until(target);
    check_time_limit();
  } else {
    scheduler_.run_until(target);
    if (target > time_limit_) check_time_limit();
  }
  poll_interrupts();
}

void Machine::run_until(Ticks when) {
  while (scheduler_.now() < when) {
    Ticks step = scheduler_.next_event();
    if (step > when) step = when;
    scheduler_.run_until(step);
    check_time_limit();
    poll_interrupts();
  }
}

std::uint8_t Machine::in_slow(std::uint16_t port) {
  spend(kIoCycleTicks);
  std::uint8_t value = io_.read(port);
  if (tracing_) trace_.push_back({scheduler_.now(), port, value, false});
  poll_interrupts();
  return value;
}

void Machine::out_slow(std::uint16_t port, std::uint8_t value) {
  spend(kIoCycleTicks);
  if (tracing_) trace_.push_back({scheduler_.now(), port, value, true});
  io_.write(port, value);
  poll_interrupts();
}

void Machine::outw_slow(std::uint16_t port, std::uint16_t value) {
  spend(2 * kIoCycleTicks);
  if (tracing_) {
    trace_.push_back({scheduler_.now(), port, std::uint8_t(value), true});
    trace_.push_back({scheduler_.now(), std::uint16_t(port + 1), std::uint8_t(value >> 8), true});
  }
  io_.write16(port, value);
  poll_interrupts();
}

std::uint8_t Machine::in_until(std::uint16_t port, std::uint8_t mask, std::uint8_t want) {
  for (;;) {
    std::uint8_t value = in(port);
    if ((value & mask) == want) return value;
    if (tracing_) continue;  // a trace shows every read
    // Reads at now + k * I/O cycle that come before the port can change and
    // before the next event (nothing else can change pending interrupts)
    // would all see this value: skip them.
    Ticks now = scheduler_.now();
    Ticks limit = io_.stable_until(port, mask, now);
    if (scheduler_.next_event() < limit) limit = scheduler_.next_event();
    if (time_limit_ != Scheduler::kNever && time_limit_ + 1 < limit) limit = time_limit_ + 1;
    if (limit > now + kIoCycleTicks) {
      Ticks skipped = (limit - now - 1) / kIoCycleTicks;
      scheduler_.run_until(now + skipped * kIoCycleTicks);
    }
  }
}

void Machine::sti() {
  cpu_.interrupt_flag = true;
  poll_interrupts();
}

void Machine::run_routine(FarPtr target, Regs& regs) {
  const CodeMap::Entry* entry = code_.find(target);
  if (!entry) throw GuestFault("far transfer to " + hex_far(target) + ", where no code lives");
  if (++nesting_ > kMaxNesting) {
    nesting_ = 0;
    throw GuestFault("interrupt and call nesting deeper than 64 at " + hex_far(target) + " (" + entry->name + ")");
  }
  struct Unnest {
    int& n;
    ~Unnest() {
      if (n > 0) --n;
    }
  } unnest{nesting_};
  entry->routine(regs);
}

void Machine::call_far(FarPtr target, Regs& regs) { run_routine(target, regs); }

void Machine::call_handler(FarPtr target, Regs& regs) {
  // PUSHF; CALL FAR: the handler gets the current flags and its IRET pops
  // them into the CPU. The caller's own flags image in `regs` (what its own
  // IRET will restore) is left as it was.
  const std::uint16_t caller_frame_flags = regs.flags;
  regs.flags = std::uint16_t((regs.flags & ~flag::kInterrupt) | (cpu_.interrupt_flag ? flag::kInterrupt : 0));
  run_routine(target, regs);
  cpu_.interrupt_flag = (regs.flags & flag::kInterrupt) != 0;
  regs.flags = caller_frame_flags;
}

void Machine::int86(std::uint8_t vector_number, Regs& regs) {
  spend(kSoftIntTicks);
  regs.flags = std::uint16_t((regs.flags & ~flag::kInterrupt) | (cpu_.interrupt_flag ? flag::kInterrupt : 0));
  cpu_.interrupt_flag = false;  // INT clears IF (and TF)
  run_routine(vector(vector_number), regs);
  cpu_.interrupt_flag = (regs.flags & flag::kInterrupt) != 0;  // IRET
  poll_interrupts();
}

void Machine::deliver_interrupts() {
  while (cpu_.interrupt_flag && pic_.pending()) {
    std::uint8_t vec = pic_.acknowledge();
    // The interrupted code's registers are its own business: a handler gets
    // a block it must leave as it found it, and the flags with IF set.
    Regs regs;
    regs.flags = flag::kReserved | flag::kInterrupt;
    cpu_.interrupt_flag = false;
    run_routine(vector(vec), regs);
    cpu_.interrupt_flag = (regs.flags & flag::kInterrupt) != 0;
  }
}

}  // namespace kova
