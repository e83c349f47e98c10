#include "pc/machine/pic.h"

#include "pc/machine/io_bus.h"

namespace kova {

Pic::Pic() {
  chip_[0].vector_base = 0x08;
  chip_[1].vector_base = 0x70;
  // The BIOS leaves the AT's cascade line and its own devices unmasked; lines
  // of cards it does not know stay masked until their driver enables them.
  chip_[0].imr = 0xB8;  // 0, 1, 2 and 6 enabled
  // Line 9 is where the AT bus brings the old line-2 pin; the BIOS leaves it
  // enabled and passes it on as INT 0Ah.
  chip_[1].imr = 0xFD;
}

void Pic::attach(IoBus& bus) {
  PortHandler h{[](void* c, std::uint16_t p) { return static_cast<Pic*>(c)->read(p); },
                [](void* c, std::uint16_t p, std::uint8_t v) { static_cast<Pic*>(c)->write(p, v); }, this};
  bus.map(0x20, 2, h);
  bus.map(0xA0, 2, h);
}

void Pic::request(int irq) {
  chip_[irq >> 3].irr |= std::uint8_t(1u << (irq & 7));
  update();
}

void Pic::release(int irq) {
  chip_[irq >> 3].irr &= std::uint8_t(~(1u << (irq & 7)));
  update();
}

int Pic::deliverable(int chip, std::uint8_t extra_request) const {
  const Chip& c = chip_[chip];
  std::uint8_t req = std::uint8_t((c.irr | extra_request) & ~c.imr);
  for (int level = 0; level < 8; ++level) {
    std::uint8_t bit = std::uint8_t(1u << level);
    if (c.isr & bit) return -1;  // a level of equal or higher priority is in service
    if (req & bit) return level;
  }
  return -1;
}

void Pic::update() {
  std::uint8_t cascade = deliverable(1, 0) >= 0 ? 0x04 : 0;
  pending_ = deliverable(0, cascade) >= 0;
}

std::uint8_t Pic::acknowledge() {
  std::uint8_t cascade = deliverable(1, 0) >= 0 ? 0x04 : 0;
  int level = deliverable(0, cascade);
  if (level < 0) return std::uint8_t(chip_[0].vector_base + 7);  // spurious IRQ 7
  Chip& m = chip_[0];
  m.isr |= std::uint8_t(1u << level);
  if (level == 2 && cascade) {
    Chip& s = chip_[1];
    int slave_level = deliverable(1, 0);
    s.isr |= std::uint8_t(1u << slave_level);
    s.irr &= std::uint8_t(~(1u << slave_level));
    update();
    return std::uint8_t(s.vector_base + slave_level);
  }
  m.irr &= std::uint8_t(~(1u << level));
  update();
  return std::uint8_t(m.vector_base + level);
}

void Pic::end_of_interrupt(Chip& c, std::uint8_t value) {
  if ((value & 0xE0) == 0x20) {  // non-specific: the highest level in service
    for (int level = 0; level < 8; ++level) {
      if (c.isr & (1u << level)) {
        c.isr &= std::uint8_t(~(1u << level));
        break;
      }
    }
  } else if ((value & 0xE0) == 0x60) {  // specific
    c.isr &= std::uint8_t(~(1u << (value & 7)));
  }
}

std::uint8_t Pic::read(std::uint16_t port) {
  Chip& c = chip_[port >= 0xA0 ? 1 : 0];
  if (port & 1) return c.imr;
  return c.read_isr ? c.isr : c.irr;
}

void Pic::write(std::uint16_t port, std::uint8_t value) {
  Chip& c = chip_[port >= 0xA0 ? 1 : 0];
  if ((port & 1) == 0) {
    if (value & 0x10) {  // ICW1: start initialisation
      c.init_step = 2;
      c.expect_icw4 = (value & 1) != 0;
      c.single = (value & 2) != 0;
      c.imr = 0;
      c.isr = 0;
      c.irr = 0;
      c.read_isr = false;
    } else if ((value & 0x18) == 0x08) {  // OCW3
      if (value & 0x02) c.read_isr = (value & 0x01) != 0;
    } else {  // OCW2
      end_of_interrupt(c, value);
    }
  } else if (c.init_step == 2) {
    c.vector_base = std::uint8_t(value & 0xF8);
    c.init_step = !c.single ? 3 : c.expect_icw4 ? 4 : 0;
  } else if (c.init_step == 3) {
    c.init_step = c.expect_icw4 ? 4 : 0;
  } else if (c.init_step == 4) {
    c.init_step = 0;
  } else {
    c.imr = value;
  }
  update();
}

}  // namespace kova
