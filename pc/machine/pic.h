#pragma once
// The 8259A interrupt controller pair of the AT: master at 0x20/0x21 with
// vectors 0x08-0x0F, slave at 0xA0/0xA1 with vectors 0x70-0x77, cascaded on
// master line 2. Edge-triggered, fully nested mode, as the BIOS leaves them.
//
// Command port (0x20/0xA0): ICW1 when bit 4 is set (bit 0: an ICW4 follows;
// bit 1: a single controller, so no ICW3); OCW2 (EOI) when bits 4-3
// are 00: 0x20 non-specific EOI, 0x60|n specific EOI of level n; OCW3 when
// bits 4-3 are 01: 0x0A selects IRR and 0x0B ISR for the next command read.
// Data port (0x21/0xA1): the interrupt mask (bit set = line disabled), or the
// ICW2-ICW4 bytes of an initialisation sequence.
#include <cstdint>

namespace kova {

class IoBus;

class Pic {
 public:
  struct Chip {
    std::uint8_t irr = 0;  // request register
    std::uint8_t isr = 0;  // in-service register
    std::uint8_t imr = 0;  // mask register
    std::uint8_t vector_base = 0;
    bool read_isr = false;  // OCW3: command-port reads return ISR instead of IRR
    int init_step = 0;      // 0 = operational, 2..4 = expecting ICW2..ICW4
    bool expect_icw4 = false;
    bool single = false;  // ICW1 bit 1: no cascade, so no ICW3
  };

  Pic();
  void attach(IoBus& bus);

  // A rising edge on line `irq` (0-15) latches a request.
  void request(int irq);
  // The line dropped before the CPU acknowledged it: the latched request goes.
  void release(int irq);

  // True when a request would interrupt the CPU now (IF permitting).
  bool pending() const { return pending_; }
  // The CPU's interrupt acknowledge: returns the vector and marks the level in service.
  std::uint8_t acknowledge();

  std::uint8_t read(std::uint16_t port);
  void write(std::uint16_t port, std::uint8_t value);

  const Chip& master() const { return chip_[0]; }
  const Chip& slave() const { return chip_[1]; }

 private:
  // Highest-priority deliverable level on a chip (0-7), or -1.
  int deliverable(int chip, std::uint8_t extra_request) const;
  void update();
  static void end_of_interrupt(Chip& c, std::uint8_t value);

  Chip chip_[2];
  bool pending_ = false;
};

// One request line of the pair, as the device wired to it drives it: a
// card is handed the line its jumper selects, and nothing else of the PIC.
class IrqLine {
 public:
  IrqLine(Pic& pic, int line) : pic_(&pic), line_(line) {}
  // A rising edge; the line falling again before the CPU acknowledged it.
  void raise() const { pic_->request(line_); }
  void lower() const { pic_->release(line_); }
  int line() const { return line_; }

 private:
  Pic* pic_;
  int line_;
};

// The controller line a card's bus IRQ reaches: the AT wires the bus pin
// of IRQ 2 to the slave's line 9 (its BIOS raises INT 0Ah for it).
constexpr int pic_line_of_bus_irq(int irq) { return irq == 2 ? 9 : irq; }

}  // namespace kova
