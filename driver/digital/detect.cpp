// Finding the DSP: the reset scan over base ports, the IRQ probe over the
// candidate lines, the mixer chip's presence test, and the release.
#include "driver/digital/digital.h"
#include "driver/frame/driver.h"

namespace kova::driver {

// Lines in the order they are tried; a mask port of 0 ends the table.
const Digital::ProbeEntry Digital::kProbeTable[6] = {
    {7, 0x21, 0x80, 0x0F}, {5, 0x21, 0x20, 0x0D}, {3, 0x21, 0x08, 0x0B},
    {2, 0x21, 0x04, 0x0A}, {10, 0xA1, 0x04, 0x72}, {0, 0, 0, 0},
};

void Digital::register_detection() {
  d_.set_service(1, [this](Regs& r) { detect(r); });
  d_.set_service(2, [this](Regs& r) { dsp_base = r.bx; });
  d_.set_service(4, [this](Regs&) { release(); });
  d_.set_service(55, [this](Regs& r) { r.ax = dsp_base; });
}

void Digital::dsp_write(std::uint8_t value) {
  Machine& m = d_.machine();
  std::uint16_t status = std::uint16_t(dsp_base + 0xC);
  // clang-format 14 reads "in(name) & x" as a declaration and closes up the &.
  // clang-format off
  for (unsigned i = 0; i < 65535; ++i)
    if ((m.in(status) & 0x80) == 0) break;
  // clang-format on
  m.out(status, value);  // written whatever the last status said
}

void Digital::mixer_write(std::uint8_t reg, std::uint8_t value) {
  Machine& m = d_.machine();
  m.out(std::uint16_t(dsp_base + 4), reg);
  m.out(std::uint16_t(dsp_base + 5), value);
}

void Digital::locate_ring() {
  std::uint32_t p = ring_physical(dma_area.linear());
  ring_page = std::uint8_t(p >> 16);
  ring_ptr = FarPtr(std::uint16_t(ring_page * 0x1000), std::uint16_t(p));
}

bool Digital::dsp_reset_scan() {
  Machine& m = d_.machine();
  for (;;) {
    m.out(std::uint16_t(dsp_base + 6), 1);
    d_.timer().wait_ticks(1);
    m.out(std::uint16_t(dsp_base + 6), 0);
    bool ready = false;
    for (int i = 0; i < 200 && !ready; ++i) ready = (m.in(std::uint16_t(dsp_base + 0xE)) & 0x80) != 0;
    if (ready && m.in(std::uint16_t(dsp_base + 0xA)) == 0xAA) {
      d_.timer().wait_ticks(4);
      return true;
    }
    // Counted wide, so that a start port near 0xFFFF ends the scan too.
    std::uint32_t next = std::uint32_t(dsp_base) + 0x10;
    dsp_base = std::uint16_t(next);
    if (next >= 0x300) return false;
  }
}

std::uint16_t Digital::dsp_irq_probe() {
  Machine& m = d_.machine();
  for (std::uint16_t i = 0; kProbeTable[i].mask_port != 0; ++i) {
    const ProbeEntry& e = kProbeTable[i];
    saved_pic_mask = m.in(e.mask_port);
    if (e.line == 10) m.out(0xA0, 0x67);
    saved_irq_vector = m.vector(e.vector);
    m.set_vector(e.vector, probe_isr_);
    // Only the candidate and line 0 (the timer the wait counts) stay enabled.
    m.out(e.mask_port, std::uint8_t(~e.bit & 0xFE));
    probe_irq_seen = 0;
    // 258 samples of silence at time constant 127, then the interrupt.
    dsp_write(0x40);
    dsp_write(0x7F);
    dsp_write(0x80);
    dsp_write(0x01);
    dsp_write(0x01);
    d_.timer().wait_ticks(4);
    if (probe_irq_seen == 1) {
      m.out(e.mask_port, std::uint8_t(saved_pic_mask & ~e.bit));
      irq_probe_index = i;
      return e.line;
    }
    m.in(std::uint16_t(dsp_base + 0xE));
    dsp_write(0xD0);
    m.out(0x20, 0x20);
    m.out(e.mask_port, saved_pic_mask);
    m.set_vector(e.vector, saved_irq_vector);
  }
  return 0;
}

void Digital::probe_isr(Regs&) {
  Machine& m = d_.machine();
  m.in(std::uint16_t(dsp_base + 0xE));
  probe_irq_seen = 1;
  m.out(0x20, 0x20);
  m.out(0xA0, 0x20);
}

void Digital::restore_line() {
  const ProbeEntry& e = kProbeTable[irq_probe_index];
  d_.machine().out(e.mask_port, saved_pic_mask);
  d_.machine().set_vector(e.vector, saved_irq_vector);
}

void Digital::detect(Regs& r) {
  // A detection repeated without a release would find our own routine in
  // the vector and the line enabled, and keep those as what to restore: give
  // the line back first, so the values saved are still the original ones.
  if (line_held_) {
    voice_stop();
    restore_line();
    line_held_ = false;
  }
  locate_ring();
  dsp_irq = 0;
  if (!dsp_reset_scan()) {
    r.ax = 0xFFFF;
    return;
  }
  std::uint16_t line = dsp_irq_probe();
  if (line == 0) {
    r.ax = 0xFFFF;
    return;
  }
  dsp_irq = line;
  line_held_ = true;

  Machine& m = d_.machine();
  mixer_write(0x00, 0);  // resets the mixer chip
  mixer_write(0x22, 0x55);
  m.out(std::uint16_t(dsp_base + 4), 0x22);
  if (m.in(std::uint16_t(dsp_base + 5)) == 0x55) {
    mixer_present = 1;
    mixer_write(0x22, 0xFF);  // master, FM and voice at full level
    mixer_write(0x26, 0xFF);
    mixer_write(0x04, 0xFF);
  }
  m.set_vector(kProbeTable[irq_probe_index].vector, dsp_isr_);
  dsp_write(0xD1);  // speaker output on
  mixer_write(0x00, 0);
  mixer_write(0x04, 0xFF);
  mixer_write(0x22, 0xFF);
  r.ax = dsp_irq;
}

void Digital::release() {
  if (dsp_irq == 0) return;
  voice_stop();
  restore_line();
  line_held_ = false;
}

}  // namespace kova::driver
