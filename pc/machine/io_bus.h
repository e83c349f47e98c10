#pragma once
// The I/O port space: a flat table of handlers, one per 16-bit port number.
// Unmapped ports read 0xFF and ignore writes, like a floating ISA bus.
#include <cstdint>
#include <vector>

#include "pc/machine/clock.h"

namespace kova {

struct PortHandler {
  std::uint8_t (*read)(void* context, std::uint16_t port) = nullptr;
  void (*write)(void* context, std::uint16_t port, std::uint8_t value) = nullptr;
  void* context = nullptr;
  // Optional, for status ports that programs poll: the first virtual time at
  // which a read at or after `now` could show other values in the bits of
  // `mask` (Scheduler::kNever when they can never change by themselves).
  // Only for reads without side effects beyond the first one.
  Ticks (*stable_until)(void* context, std::uint16_t port, std::uint8_t mask, Ticks now) = nullptr;
  // Optional: a 16-bit OUT to `port` and port+1 (both this handler's) in one
  // call, as the two byte writes in turn would do.
  void (*write16)(void* context, std::uint16_t port, std::uint16_t value) = nullptr;
};

class IoBus {
 public:
  IoBus();
  // Maps ports [first, first + count). Later mappings replace earlier ones.
  void map(std::uint16_t first, unsigned count, const PortHandler& handler);
  void unmap(std::uint16_t first, unsigned count);

  std::uint8_t read(std::uint16_t port) const {
    const PortHandler& h = handlers_[index_[port]];
    return h.read ? h.read(h.context, port) : 0xFF;
  }
  void write(std::uint16_t port, std::uint8_t value) const {
    const PortHandler& h = handlers_[index_[port]];
    if (h.write) h.write(h.context, port, value);
  }
  // Low byte to `port`, high byte to port+1.
  void write16(std::uint16_t port, std::uint16_t value) const {
    auto next = std::uint16_t(port + 1);
    const PortHandler& h = handlers_[index_[port]];
    if (h.write16 && index_[next] == index_[port]) {
      h.write16(h.context, port, value);
    } else {
      write(port, std::uint8_t(value));
      write(next, std::uint8_t(value >> 8));
    }
  }
  // The handler that serves `port` now (the empty one when unmapped).
  const PortHandler& handler(std::uint16_t port) const { return handlers_[index_[port]]; }
  // See PortHandler::stable_until; `now` (no promise) when the port gives none.
  Ticks stable_until(std::uint16_t port, std::uint8_t mask, Ticks now) const {
    const PortHandler& h = handlers_[index_[port]];
    return h.stable_until ? h.stable_until(h.context, port, mask, now) : now;
  }

 private:
  std::vector<std::uint8_t> index_;    // port -> handler index (0 = unmapped)
  std::vector<PortHandler> handlers_;  // index 0 is the empty handler
};

}  // namespace kova
