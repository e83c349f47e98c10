#include "pc/devices/mpu401/mpu401.h"

#include "pc/machine/io_bus.h"
#include "pc/machine/scheduler.h"

namespace kova {

namespace {
constexpr std::uint8_t kInputEmpty = 0x80;
constexpr std::uint8_t kCmdReset = 0xFF;
constexpr std::uint8_t kCmdUartMode = 0x3F;
constexpr std::uint8_t kAck = 0xFE;
}  // namespace

void Mpu401::attach(IoBus& bus, std::uint16_t base) {
  base_ = base;
  PortHandler h{[](void* c, std::uint16_t p) { return static_cast<Mpu401*>(c)->read(p); },
                [](void* c, std::uint16_t p, std::uint8_t v) { static_cast<Mpu401*>(c)->write(p, v); }, this};
  bus.map(base, 2, h);
}

std::uint8_t Mpu401::read(std::uint16_t port) {
  if (port != base_) return input_.empty() ? kInputEmpty : 0x00;
  if (input_.empty()) return 0xFF;
  std::uint8_t byte = input_.front();
  input_.pop_front();
  return byte;
}

void Mpu401::write(std::uint16_t port, std::uint8_t value) {
  if (port == base_) {
    // Outside UART mode data bytes are command parameters, which this
    // interface takes no command for.
    if (uart_) sent_.push_back({scheduler_.now(), value});
    return;
  }
  if (value == kCmdReset) {
    uart_ = false;
    answer(kAck);
  } else if (!uart_) {
    if (value == kCmdUartMode) uart_ = true;
    answer(kAck);  // intelligent mode acknowledges every command
  }
  // In UART mode every command but reset is ignored.
}

}  // namespace kova
