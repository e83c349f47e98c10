// What any program can do to the virtual PC's hardware: the input is a
// list of port reads and writes (every port of every device), writes to
// guest memory (where DMA reads and the VGA window lies), the interrupt
// flag and time passing. Whatever the guest does, the PC answers it or
// stops it with a guest fault, and never misbehaves itself (a sanitizer
// report, a crash, a hang).
#include <cstdint>
#include <iterator>

#include "fuzz/harness/guest.h"
#include "fuzz/harness/ports.h"
#include "fuzz/harness/target.h"

namespace kova::fuzz {
namespace {

constexpr std::size_t kMaxOps = 2048;
constexpr double kMaxSeconds = 1.0;

void run_ops(const std::uint8_t* data, std::size_t size) {
  PcConfig config = fuzz_config();
  config.time_limit_seconds = kMaxSeconds + kRunawayMarginSeconds;
  Pc pc(config, &null_stream());
  Machine& m = pc.machine();
  Memory& mem = m.memory();
  const Ticks end = ticks_from_seconds(kMaxSeconds);
  const std::size_t ops = std::min(size / kOpBytes, kMaxOps);
  for (std::size_t i = 0; i < ops && m.now() < end; ++i) {
    const std::uint8_t* op = data + i * kOpBytes;
    const std::uint16_t port = kPorts[op[1] % std::size(kPorts)];
    switch (PortOp((op[0] & 0x7F) % kPortOpKinds)) {
      case PortOp::kOut: m.out(port, op[2]); break;
      case PortOp::kIn: m.in(port); break;
      case PortOp::kOutWord: m.outw(port, std::uint16_t(op[2] | (op[3] << 8))); break;
      case PortOp::kPoke:  // the low 64 KiB of the DMA area, or the VGA window when bit 7 is set
        mem.write8((op[0] & 0x80 ? kVgaWindow : 0x10000u) + (std::uint32_t(op[1]) << 8 | op[2]), op[3]);
        break;
      case PortOp::kInterruptFlag:
        if (op[2] & 1) {
          m.sti();
        } else {
          m.cli();
        }
        break;
      case PortOp::kIdle: m.run_until(std::min(end, m.now() + ticks_from_us(std::int64_t(op[3]) * 20))); break;
    }
  }
}

void run(const std::uint8_t* data, std::size_t size) {
  try {
    run_ops(data, size);
  } catch (const GuestFault&) {
    // The guest went wrong (an interrupt with no handler, ...) and the PC
    // stopped it, as it should.
  }
}

[[maybe_unused]] const bool added = add_target("ports", run);

}  // namespace
}  // namespace kova::fuzz
