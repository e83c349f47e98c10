// The transfer engine: DMA channel 1 cycles for ever over the 2048-byte ring
// in auto-initialise mode, the DSP is handed blocks of 0xE0E1 bytes that
// dsp_isr restarts at each block's end, and the producers poll how far the
// transfer has moved.
#include "driver/digital/digital.h"
#include "driver/frame/driver.h"
#include "pc/devices/dma/dma_ports.h"
#include "pc/devices/sb/sb_ports.h"
#include "pc/machine/pic_ports.h"

namespace kova::driver {

namespace {
using namespace dsp_command;
// DSP output command of a transfer's first block and of every later one, by
// pack_mode: an ADPCM voice's first block starts with its reference byte.
constexpr std::uint8_t kStartCommand[4] = {kOutput8, kAdpcm4Reference, kAdpcm26Reference, kAdpcm2Reference};
constexpr std::uint8_t kRestartCommand[4] = {kOutput8, kAdpcm4, kAdpcm26, kAdpcm2};
// Every block is 0xE0E1 bytes long (its length byte 0xE0 twice); the first
// block of a recording 0x2021.
constexpr std::uint8_t kBlockLengthByte = 0xE0;
constexpr std::uint8_t kFirstRecordLengthByte = 0x20;
}  // namespace

void Digital::program_ring(std::uint8_t mode) {
  Machine& m = d_.machine();
  dma_active = 1;
  ring_last_pos = 0;
  dsp_write(kTimeConstant);
  dsp_write(time_constant);
  m.out(dma_port::kSingleMask, dma_port::kMaskChannel1);  // masked while it is set up
  m.out(dma_port::kMode, mode);
  m.out(dma_port::kClearFlipFlop, 0);
  m.out(dma_port::kChannel1Address, std::uint8_t(ring_ptr.offset));
  m.out(dma_port::kChannel1Address, std::uint8_t(ring_ptr.offset >> 8));
  m.out(dma_port::kChannel1Page, ring_page);
  m.out(dma_port::kChannel1Count, 0xFF);  // 0x07FF: 2048 bytes per cycle
  m.out(dma_port::kChannel1Count, 0x07);
  m.out(dma_port::kSingleMask, dma_port::kUnmaskChannel1);
}

bool Digital::dma_start() {
  if (!line_held_) return false;  // no ring and no interrupt routine yet
  if (!pack_has_command()) {
    voice_stop();
    return false;
  }
  d_.machine().cli();
  program_ring(record_mode == 1 ? dma_port::kChannel1AutoWrite : dma_port::kChannel1AutoRead);
  dsp_write(record_mode == 1 ? kInput8 : kStartCommand[pack_mode]);
  dsp_write(kBlockLengthByte);
  dsp_write(kBlockLengthByte);
  return true;
}

bool Digital::record_start() {
  if (!line_held_) return false;
  d_.machine().cli();
  record_mode = 1;
  dsp_write(kSpeakerOff);
  program_ring(dma_port::kChannel1AutoWrite);
  dsp_write(kInput8);
  dsp_write(kFirstRecordLengthByte);
  dsp_write(kFirstRecordLengthByte);
  return true;
}

void Digital::dsp_isr(Regs&) {
  Machine& m = d_.machine();
  std::uint16_t status = std::uint16_t(dsp_base + sb_port::kDspWrite);
  m.in(std::uint16_t(dsp_base + sb_port::kDspReadStatus));  // acknowledges the DSP
  // pack_mode only takes values with a command while a transfer runs.
  std::uint8_t command = record_mode != 0 ? kInput8 : kRestartCommand[pack_mode & 3];
  for (std::uint8_t byte : {command, kBlockLengthByte, kBlockLengthByte}) {
    while (dsp_status_set(m.in(status))) {
    }
    m.out(status, byte);
  }
  m.out(pic_port::kMasterCommand, pic_port::kEoi);
  m.out(pic_port::kSlaveCommand, pic_port::kEoi);
}

std::uint16_t Digital::dma_played_span() {
  Machine& m = d_.machine();
  m.cli();
  m.out(dma_port::kClearFlipFlop, 0);
  m.in(dma_port::kChannel1Address);  // the low byte is dropped: spans have a granularity of 256
  std::uint16_t address = std::uint16_t(m.in(dma_port::kChannel1Address) << 8);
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

void Digital::halt_transfer() {
  if ((dma_active & 1) == 0) return;
  dma_active = 0;
  dsp_write(kHaltDma);
  d_.machine().out(dma_port::kSingleMask, dma_port::kMaskChannel1);
}

void Digital::voice_stop() {
  record_mode = 0;
  voice_active = 0;
  halt_transfer();
}

}  // namespace kova::driver
