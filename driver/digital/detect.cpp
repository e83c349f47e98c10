// Finding the DSP: the reset scan over base ports, the IRQ probe over the
// candidate lines, the mixer chip's presence test, and the release.
#include "driver/digital/digital.h"
#include "driver/frame/driver.h"
#include "pc/devices/sb/sb_ports.h"
#include "pc/machine/pic_ports.h"

namespace kova::driver {

namespace {
using namespace dsp_command;
// The mixer chip answers a register written with what it was given.
constexpr std::uint8_t kMixerProbe = 0x55;
constexpr std::uint8_t kFullLevels = 0xFF;

// A line's mask port, mask bit and interrupt vector.
constexpr Digital::ProbeEntry line_entry(std::uint16_t line) {
  const bool slave = line >= 8;
  const int bit = line & 7;
  return {line, slave ? pic_port::kSlaveMask : pic_port::kMasterMask, std::uint8_t(1 << bit),
          std::uint8_t((slave ? pic_port::kSlaveVectorBase : pic_port::kMasterVectorBase) + bit)};
}
}  // namespace

// Lines in the order they are tried; a mask port of 0 ends the table.
const Digital::ProbeEntry Digital::kProbeTable[6] = {
    line_entry(7), line_entry(5), line_entry(3), line_entry(2), line_entry(10), {0, 0, 0, 0},
};

void Digital::register_detection() {
  d_.set_service(KvService::kDspDetect, [this](Regs& r) { detect(r); });
  d_.set_service(KvService::kDspSetBase, [this](Regs& r) { dsp_base = r.bx; });
  d_.set_service(KvService::kDspRelease, [this](Regs&) { release(); });
  d_.set_service(KvService::kDspBasePort, [this](Regs& r) { r.ax = dsp_base; });
}

void Digital::dsp_write(std::uint8_t value) {
  Machine& m = d_.machine();
  std::uint16_t status = std::uint16_t(dsp_base + sb_port::kDspWrite);
  for (unsigned i = 0; i < 65535; ++i)
    if (!dsp_status_set(m.in(status))) break;
  m.out(status, value);  // written whatever the last status said
}

void Digital::mixer_write(std::uint8_t reg, std::uint8_t value) {
  Machine& m = d_.machine();
  m.out(std::uint16_t(dsp_base + sb_port::kMixerIndex), reg);
  m.out(std::uint16_t(dsp_base + sb_port::kMixerData), value);
}

void Digital::locate_ring() {
  std::uint32_t p = ring_physical(dma_area.linear());
  ring_page = std::uint8_t(p >> 16);
  ring_ptr = FarPtr(std::uint16_t(ring_page * 0x1000), std::uint16_t(p));
}

bool Digital::dsp_reset_scan() {
  Machine& m = d_.machine();
  for (;;) {
    m.out(std::uint16_t(dsp_base + sb_port::kDspReset), 1);
    d_.timer().wait_ticks(1);
    m.out(std::uint16_t(dsp_base + sb_port::kDspReset), 0);
    bool ready = false;
    for (int i = 0; i < 200 && !ready; ++i)
      ready = dsp_status_set(m.in(std::uint16_t(dsp_base + sb_port::kDspReadStatus)));
    if (ready && m.in(std::uint16_t(dsp_base + sb_port::kDspRead)) == kDspResetDone) {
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
    if (e.line == 10) m.out(pic_port::kSlaveCommand, pic_port::kSpecificEoi | 7);
    saved_irq_vector = m.vector(e.vector);
    m.set_vector(e.vector, probe_isr_);
    // Only the candidate and line 0 (the timer the wait counts) stay enabled.
    m.out(e.mask_port, std::uint8_t(~e.bit & 0xFE));
    probe_irq_seen = 0;
    // 258 samples of silence at time constant 127, then the interrupt.
    dsp_write(kTimeConstant);
    dsp_write(0x7F);
    dsp_write(kSilence);
    dsp_write(0x01);
    dsp_write(0x01);
    d_.timer().wait_ticks(4);
    if (probe_irq_seen == 1) {
      m.out(e.mask_port, std::uint8_t(saved_pic_mask & ~e.bit));
      irq_probe_index = i;
      return e.line;
    }
    m.in(std::uint16_t(dsp_base + sb_port::kDspReadStatus));
    dsp_write(kHaltDma);
    m.out(pic_port::kMasterCommand, pic_port::kEoi);
    m.out(e.mask_port, saved_pic_mask);
    m.set_vector(e.vector, saved_irq_vector);
  }
  return 0;
}

void Digital::probe_isr(Regs&) {
  Machine& m = d_.machine();
  m.in(std::uint16_t(dsp_base + sb_port::kDspReadStatus));
  probe_irq_seen = 1;
  m.out(pic_port::kMasterCommand, pic_port::kEoi);
  m.out(pic_port::kSlaveCommand, pic_port::kEoi);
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
    r.ax = kServiceFailed;
    return;
  }
  std::uint16_t line = dsp_irq_probe();
  if (line == 0) {
    r.ax = kServiceFailed;
    return;
  }
  dsp_irq = line;
  line_held_ = true;

  Machine& m = d_.machine();
  using namespace mixer_register;
  mixer_write(kReset, 0);
  mixer_write(kMaster, kMixerProbe);
  m.out(std::uint16_t(dsp_base + sb_port::kMixerIndex), kMaster);
  if (m.in(std::uint16_t(dsp_base + sb_port::kMixerData)) == kMixerProbe) {
    mixer_present = 1;
    mixer_write(kMaster, kFullLevels);
    mixer_write(kFm, kFullLevels);
    mixer_write(kVoice, kFullLevels);
  }
  m.set_vector(kProbeTable[irq_probe_index].vector, dsp_isr_);
  dsp_write(kSpeakerOn);
  mixer_write(kReset, 0);
  mixer_write(kVoice, kFullLevels);
  mixer_write(kMaster, kFullLevels);
  r.ax = dsp_irq;
}

void Digital::release() {
  if (dsp_irq == 0) return;
  voice_stop();
  restore_line();
  line_held_ = false;
}

}  // namespace kova::driver
