// The transfer engine: DMA channel 1 cycles for ever over the 2048-byte ring
// in auto-initialise mode, the DSP is handed blocks of 0xE0E1 bytes that
// dsp_isr restarts at each block's end, and the producers poll how far the
// transfer has moved.
#include "driver/digital/digital.h"
#include "driver/frame/driver.h"

namespace kova::driver {

namespace {
// DSP output command of a transfer's first block and of every later one, by pack_mode.
constexpr std::uint8_t kStartCommand[4] = {0x14, 0x75, 0x77, 0x17};
constexpr std::uint8_t kRestartCommand[4] = {0x14, 0x74, 0x76, 0x16};
constexpr std::uint8_t kModePlay = 0x59;    // channel 1, single, increment, auto-initialise, read
constexpr std::uint8_t kModeRecord = 0x55;  // the same, write
}  // namespace

void Digital::program_ring(std::uint8_t mode) {
  Machine& m = d_.machine();
  dma_active = 1;
  ring_last_pos = 0;
  dsp_write(0x40);
  dsp_write(time_constant);
  m.out(0x0A, 0x05);  // mask channel 1 while it is set up
  m.out(0x0B, mode);
  m.out(0x0C, 0);
  m.out(0x02, std::uint8_t(ring_ptr.offset));
  m.out(0x02, std::uint8_t(ring_ptr.offset >> 8));
  m.out(0x83, ring_page);
  m.out(0x03, 0xFF);  // 0x07FF: 2048 bytes per cycle
  m.out(0x03, 0x07);
  m.out(0x0A, 0x01);
}

bool Digital::dma_start() {
  if (!line_held_) return false;  // no ring and no interrupt routine yet
  if (!pack_has_command()) {
    voice_stop();
    return false;
  }
  d_.machine().cli();
  program_ring(record_mode == 1 ? kModeRecord : kModePlay);
  dsp_write(record_mode == 1 ? 0x24 : kStartCommand[pack_mode]);
  dsp_write(0xE0);  // a block of 0xE0E1 bytes
  dsp_write(0xE0);
  return true;
}

bool Digital::record_start() {
  if (!line_held_) return false;
  d_.machine().cli();
  record_mode = 1;
  dsp_write(0xD3);  // speaker output off
  program_ring(kModeRecord);
  dsp_write(0x24);  // a first block of 0x2021 bytes
  dsp_write(0x20);
  dsp_write(0x20);
  return true;
}

void Digital::dsp_isr(Regs&) {
  Machine& m = d_.machine();
  std::uint16_t status = std::uint16_t(dsp_base + 0xC);
  m.in(std::uint16_t(dsp_base + 0xE));  // acknowledges the DSP
  // pack_mode only takes values with a command while a transfer runs.
  std::uint8_t command = record_mode != 0 ? 0x24 : kRestartCommand[pack_mode & 3];
  for (std::uint8_t byte : {command, std::uint8_t(0xE0), std::uint8_t(0xE0)}) {
    // clang-format 14 reads "in(name) & x" as a declaration and closes up the &.
    // clang-format off
    while (m.in(status) & 0x80) {
    }
    // clang-format on
    m.out(status, byte);
  }
  m.out(0x20, 0x20);
  m.out(0xA0, 0x20);
}

std::uint16_t Digital::dma_played_span() {
  Machine& m = d_.machine();
  m.cli();
  m.out(0x0C, 0);
  m.in(0x02);  // the low byte is dropped: spans have a granularity of 256
  std::uint16_t address = std::uint16_t(m.in(0x02) << 8);
  if (address < ring_ptr.offset) return 0;
  std::uint16_t pos = std::uint16_t(address - ring_ptr.offset);
  if (pos > kRingBytes) return 0;
  fill_offset = ring_last_pos;
  ring_last_pos = pos;
  if (pos < fill_offset) {  // wrapped: this span ends at the ring's end
    ring_last_pos = 0;
    pos = kRingBytes;
  }
  fill_count = std::uint16_t(pos - fill_offset);
  return fill_count;
}

void Digital::voice_stop() {
  record_mode = 0;
  voice_active = 0;
  if (dma_active & 1) {
    dma_active = 0;
    dsp_write(0xD0);
    d_.machine().out(0x0A, 0x05);
  }
}

}  // namespace kova::driver
