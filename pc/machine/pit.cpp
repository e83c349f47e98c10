#include "pc/machine/pit.h"

#include <algorithm>

#include "pc/machine/io_bus.h"
#include "pc/machine/scheduler.h"

namespace kova {

static_assert(Pit::kNoEdge == Scheduler::kNever);

Pit::Pit(Scheduler& scheduler, IrqLine irq) : scheduler_(scheduler), irq_(irq) {
  slot_ = scheduler_.add(&Pit::on_channel0, this);
  // The BIOS programs channel 0 as a rate generator with the full count
  // (18.2 Hz) and leaves channel 2 in square-wave mode for the beeper.
  ch_[0].mode = 2;
  ch_[0].control = 0x34;
  ch_[0].counting = true;
  ch_[0].start = 0;
  ch_[2].gate = false;
  arm_channel0();
}

void Pit::attach(IoBus& bus) {
  PortHandler h{[](void* c, std::uint16_t p) { return static_cast<Pit*>(c)->read(p); },
                [](void* c, std::uint16_t p, std::uint8_t v) { static_cast<Pit*>(c)->write(p, v); }, this};
  bus.map(0x40, 4, h);
  bus.map(0x61, 1, h);
}

Pit::Pattern Pit::pattern_at(const Channel& c, Ticks when) const {
  if (when >= c.next_from) return {c.next_start, c.next_reload};
  return {c.start, c.reload};
}

bool Pit::output(int n, Ticks when) const {
  const Channel& c = ch_[n];
  if (!c.counting) return c.mode != 0;
  const Pattern p = pattern_at(c, when);
  const std::int64_t count = p.reload;
  const Ticks rel = when - p.start;
  switch (c.mode) {
    case 0:
      if (!c.gate) return c.held_clocks >= count;
      return rel >= count * kPitTicks;
    case 1: return rel < 0 || rel >= count * kPitTicks;
    case 2:
      if (!c.gate || rel < 0) return true;
      return (rel / kPitTicks) % count != count - 1;
    case 3:
      if (!c.gate || rel < 0) return true;
      return (rel / kPitTicks) % count < (count + 1) / 2;
    default:  // 4 and 5: one low clock at the terminal count
      if ((c.mode == 4 && !c.gate) || rel < 0) return true;
      return rel / kPitTicks != count;
  }
}

Ticks Pit::pattern_edge(const Channel& c, const Pattern& p, Ticks when) const {
  if (!c.counting) return kNoEdge;
  const std::int64_t count = p.reload;
  const Ticks period = count * kPitTicks;
  const Ticks rel = when - p.start;
  switch (c.mode) {
    case 0:
      if (!c.gate) return kNoEdge;
      return rel < period ? p.start + period : kNoEdge;
    case 1:
      if (rel < 0) return p.start;
      return rel < period ? p.start + period : kNoEdge;
    case 2:
    case 3: {
      if (!c.gate) return kNoEdge;
      // Clocks of each period for which the output is high.
      const std::int64_t high = c.mode == 3 ? (count + 1) / 2 : count - 1;
      if (high == count) return kNoEdge;  // mode 3 with a count of 1: always high
      if (rel < 0) return p.start + high * kPitTicks;
      if (high == 0) return kNoEdge;  // mode 2 with a count of 1: low from the load on
      const std::int64_t clocks = rel / kPitTicks;
      const std::int64_t phase = clocks % count;
      const Ticks base = p.start + (clocks - phase) * kPitTicks;
      return phase < high ? base + high * kPitTicks : base + period;
    }
    default: {
      if (c.mode == 4 && !c.gate) return kNoEdge;
      const Ticks low = p.start + period;
      if (when < low) return low;
      if (when < low + kPitTicks) return low + kPitTicks;
      return kNoEdge;
    }
  }
}

Ticks Pit::next_edge(int n, Ticks when) const {
  const Channel& c = ch_[n];
  const Ticks edge = pattern_edge(c, pattern_at(c, when), when);
  // With no count pending (next_from kNoEdge) a pattern without edges ends
  // here: there is no pattern after it to look at.
  if (c.next_from != kNoEdge && when < c.next_from && edge >= c.next_from) {
    // The pending count takes over before the running pattern changes again.
    if (output(n, c.next_from) != output(n, when)) return c.next_from;
    return pattern_edge(c, Pattern{c.next_start, c.next_reload}, c.next_from);
  }
  return edge;
}

bool Pit::periodic(int n, Ticks when, Periodic& out) const {
  const Channel& c = ch_[n];
  if (!c.counting || !c.gate || (c.mode != 2 && c.mode != 3)) return false;
  const Pattern p = pattern_at(c, when);
  if (when < p.start) return false;
  const std::int64_t count = p.reload;
  const std::int64_t high = c.mode == 3 ? (count + 1) / 2 : count - 1;
  out.origin = p.start;
  out.period = count * kPitTicks;
  out.high = high * kPitTicks;
  out.until = when < c.next_from ? c.next_from : kNoEdge;
  return true;
}

std::uint16_t Pit::count(int n, Ticks when) const {
  const Channel& c = ch_[n];
  if (!c.counting) return std::uint16_t(c.reload);
  const Pattern p = pattern_at(c, when);
  const Ticks rel = when - p.start;
  if (rel < 0) return std::uint16_t(p.reload);
  std::int64_t clocks = rel / kPitTicks;
  const std::int64_t count = p.reload;
  switch (c.mode) {
    case 0:
    case 4:
      if (!c.gate) clocks = c.held_clocks;
      return std::uint16_t(count - clocks);
    case 1:
    case 5: return std::uint16_t(count - clocks);
    case 3: {
      // Mode 3 counts down by two in each half-cycle, from the count made
      // even: an odd count N is loaded as N - 1, and its longer high half
      // ends one clock after the counter reaches 0.
      const std::int64_t high = (count + 1) / 2;
      std::int64_t phase = clocks % count;
      if (phase >= high) phase -= high;
      return std::uint16_t((count & ~std::int64_t(1)) - 2 * phase);
    }
    default: return std::uint16_t(count - clocks % count);
  }
}

void Pit::settle(int n, Ticks now) {
  Channel& c = ch_[n];
  if (now < c.next_from) return;
  c.start = c.next_start;
  c.reload = c.next_reload;
  c.next_from = kNoEdge;
}

Ticks Pit::channel0_next_edge() const { return scheduler_.when(slot_); }

void Pit::arm_channel0() {
  Ticks now = scheduler_.now();
  Ticks edge = next_edge(0, now);
  if (edge != kNoEdge && !output(0, edge)) edge = next_edge(0, edge);  // IRQ 0 is the rising edge
  scheduler_.schedule(slot_, edge);
}

void Pit::on_channel0(void* self, Ticks when) {
  auto* pit = static_cast<Pit*>(self);
  pit->settle(0, when);
  pit->irq_.raise();
  pit->arm_channel0();
}

void Pit::load(int n, std::uint32_t value) {
  Channel& c = ch_[n];
  const std::uint32_t count = value == 0 ? 0x10000 : value;
  const Ticks now = scheduler_.now();
  settle(n, now);
  c.written = count;
  switch (c.mode) {
    case 2:
    case 3: {
      if (!c.counting || now < c.start) {
        // First count after the control word (or a rewrite before the load):
        // loaded on the next clock edge.
        c.reload = count;
        if (!c.counting) c.start = next_clock(now);
        c.counting = true;
        c.next_from = kNoEdge;
        c.loads_at = c.start;
        break;
      }
      if (!c.gate) {  // reloaded from the count register when the gate rises
        c.loads_at = kNoEdge;
        break;
      }
      const std::int64_t old = c.reload;
      const std::int64_t clocks = (now - c.start) / kPitTicks;
      const std::int64_t phase = clocks % old;
      const Ticks base = c.start + (clocks - phase) * kPitTicks;
      const std::int64_t high = (old + 1) / 2;
      if (c.mode == 3 && phase < high) {
        // Taken at the end of the high half: the new pattern goes on in its low half.
        c.next_from = base + high * kPitTicks;
        c.next_start = c.next_from - std::int64_t((count + 1) / 2) * kPitTicks;
      } else {
        c.next_from = base + old * kPitTicks;
        c.next_start = c.next_from;
      }
      c.next_reload = count;
      c.loads_at = c.next_from;
      break;
    }
    case 1:
    case 5:
      c.loads_at = kNoEdge;  // waits for a rising gate; a running one-shot keeps its count
      break;
    default:
      c.reload = count;
      c.start = next_clock(now);
      c.counting = true;
      c.held_clocks = 0;
      c.next_from = kNoEdge;
      c.loads_at = c.start;
  }
}

void Pit::set_gate(bool gate) {
  Channel& c = ch_[2];
  if (gate == c.gate) return;
  const Ticks now = scheduler_.now();
  settle(2, now);
  if (!gate) {
    if ((c.mode == 0 || c.mode == 4) && c.counting) c.held_clocks = std::max<Ticks>(0, (now - c.start) / kPitTicks);
    c.next_from = kNoEdge;  // the count register holds the newest count for the restart
    if ((c.mode == 2 || c.mode == 3) && c.loads_at > now) c.loads_at = kNoEdge;
    c.gate = false;
    return;
  }
  c.gate = true;
  // A trigger moves a count still waiting in the count register into the counter.
  if (c.written && c.loads_at > now && c.mode != 0 && c.mode != 4) c.loads_at = next_clock(now);
  switch (c.mode) {
    case 0:
    case 4:
      // Counting resumes where it stopped, from the next clock edge.
      if (c.counting) c.start = next_clock(now) - (c.held_clocks + 1) * kPitTicks;
      break;
    case 2:
    case 3:
      // A rising gate reloads the count register and restarts the period.
      if (c.counting) {
        c.reload = c.written;
        c.start = next_clock(now);
      }
      break;
    default:
      // Modes 1 and 5: the rising gate triggers the one-shot.
      if (c.written) {
        c.reload = c.written;
        c.start = next_clock(now);
        c.counting = true;
      }
  }
}

std::uint8_t Pit::read(std::uint16_t port) {
  Ticks now = scheduler_.now();
  if (port == 0x61) {
    std::uint8_t refresh = ((now / kPitTicks / 18) & 1) ? 0x10 : 0;
    std::uint8_t out2 = output(2, now) ? 0x20 : 0;
    return std::uint8_t((port61_ & 0x0F) | refresh | out2);
  }
  if (port == 0x43) return 0xFF;
  Channel& c = ch_[port - 0x40];
  if (c.status_latched) {
    c.status_latched = false;
    return c.status;
  }
  std::uint16_t value = c.latched ? c.latch : count(port - 0x40, now);
  std::uint8_t byte;
  switch (c.access) {
    case 1:
      byte = std::uint8_t(value);
      c.latched = false;
      break;
    case 2:
      byte = std::uint8_t(value >> 8);
      c.latched = false;
      break;
    default:
      byte = c.read_low_next ? std::uint8_t(value) : std::uint8_t(value >> 8);
      if (!c.read_low_next) c.latched = false;
      c.read_low_next = !c.read_low_next;
  }
  return byte;
}

void Pit::write(std::uint16_t port, std::uint8_t value) {
  if (port == 0x61) {
    speaker_will_change();
    port61_ = value;
    set_gate((value & 1) != 0);
    return;
  }
  if (port == 0x43) {
    int n = value >> 6;
    if (n == 3) {
      read_back(value, scheduler_.now());
      return;
    }
    Channel& c = ch_[n];
    std::uint8_t access = (value >> 4) & 3;
    if (access == 0) {
      latch_count(n, scheduler_.now());
      return;
    }
    if (n == 2) speaker_will_change();
    c.control = value & 0x3F;
    c.loads_at = kNoEdge;
    c.access = access;
    c.mode = (value >> 1) & 7;
    if (c.mode > 5) c.mode -= 4;  // 6 and 7 alias 2 and 3
    c.low_byte_next = true;
    c.read_low_next = true;
    // The output takes its mode's initial level until a count arrives.
    c.counting = false;
    c.written = 0;
    c.held_clocks = 0;
    c.next_from = kNoEdge;
    if (n == 0) arm_channel0();
    return;
  }
  int n = port - 0x40;
  Channel& c = ch_[n];
  std::uint32_t full;
  if (c.access == 1) {
    full = value;
  } else if (c.access == 2) {
    full = std::uint32_t(value) << 8;
  } else if (c.low_byte_next) {
    c.partial = value;
    c.low_byte_next = false;
    if (c.mode == 0) {
      // Mode 0: the first byte of a two-byte count stops the counter and
      // drives the output low at once.
      if (n == 2) speaker_will_change();
      c.counting = false;
      c.next_from = kNoEdge;
      c.loads_at = kNoEdge;
      if (n == 0) arm_channel0();
    }
    return;
  } else {
    full = c.partial | (std::uint32_t(value) << 8);
    c.low_byte_next = true;
  }
  if (n == 2) speaker_will_change();
  load(n, full);
  if (n == 0) arm_channel0();
}

void Pit::latch_count(int n, Ticks now) {
  Channel& c = ch_[n];
  if (c.latched) return;  // the first latch holds until its count is read
  c.latch = count(n, now);
  c.latched = true;
  c.read_low_next = true;
}

void Pit::read_back(std::uint8_t command, Ticks now) {
  for (int n = 0; n < 3; ++n) {
    if (!(command & (2 << n))) continue;
    if (!(command & 0x20)) latch_count(n, now);
    Channel& c = ch_[n];
    if (!(command & 0x10) && !c.status_latched) {
      c.status = std::uint8_t((output(n, now) ? 0x80 : 0) | (c.loads_at > now ? 0x40 : 0) | c.control);
      c.status_latched = true;
    }
  }
}

void Pit::speaker_will_change() {
  if (speaker_listener_) speaker_listener_(speaker_context_, scheduler_.now());
}

}  // namespace kova
