#include "driver/digital/digital.h"

#include "driver/frame/driver.h"

namespace kova::driver {

namespace {
constexpr std::uint16_t kScratchBytes = 256;
}

std::uint32_t ring_physical(std::uint32_t area) {
  // A ring starting at 0xF800 or above in its page would carry out of it.
  return (area & 0xFFFF) >= 0xF800 ? area + kRingBytes : area;
}

std::uint8_t time_constant_for(std::uint16_t rate) { return std::uint8_t(256 - 1000000 / rate); }

void Digital::init() {
  Memory& mem = d_.memory();
  dma_area = d_.data_alloc(kDmaAreaBytes, 2);
  mem.fill(dma_area.linear(), kSilentSample, kDmaAreaBytes);
  wav_header = d_.data_alloc(kWavHeaderBytes, 2);
  mem.fill(wav_header.linear(), 0, kWavHeaderBytes);
  mem.write_block(wav_header.linear(), "RIFF", 4);
  mem.write_block(wav_header.linear() + 8, "WAVEfmt ", 8);
  mem.write_block(wav_header.linear() + 36, "data", 4);
  scratch_ = d_.data_alloc(kScratchBytes, 2);

  probe_isr_ = d_.add_routine("probe_isr", [this](Regs& r) { probe_isr(r); });
  dsp_isr_ = d_.add_routine("dsp_isr", [this](Regs& r) { dsp_isr(r); });

  register_detection();
  register_voice();
  register_wav();
  register_raw();
  register_mixer_chip();
}

}  // namespace kova::driver
