// CPU access to video memory through the A000 window.
//
// Addressing: unchained, an address selects the same byte in all four
// planes and the map mask chooses which of them a write reaches; chain-4
// (mode 13h), address bits 1-0 choose the plane and the byte within it is the
// address with those bits cleared, so the CRTC's double-word scan finds
// consecutive pixels in consecutive planes.
//
// Writes (graphics controller mode register bits 1-0):
//   0  the CPU byte rotated; planes with set/reset enabled take the set/reset
//      bit instead; the logical function with the latches; the bit mask
//      picks between that and the latches
//   1  the latches as they are
//   2  each plane takes bit k of the CPU byte across all eight bits
//   3  set/reset as data, the rotated CPU byte ANDed into the bit mask
// Reads load the latches from all four planes and return one plane's byte
// (read mode 0, read map select) or the colour compare result (read mode 1).
#include "pc/devices/vga/vga.h"

namespace kova {

namespace {

using vga::spread_planes;

std::uint8_t rotate_right(std::uint8_t v, int n) { return n ? std::uint8_t((v >> n) | (v << (8 - n))) : v; }

}  // namespace

void Vga::update_write_path() {
  set_map_mask_bits();
  WritePath before = write_path_;
  bool plain = gc_.write_mode() == 0 && (gc_.regs[1] & 0x0F) == 0 && gc_.rotate_count() == 0 &&
               gc_.function() == 0 && gc_.bit_mask() == 0xFF;
  if (!window_enabled()) {
    write_path_ = WritePath::kNone;
  } else if (!plain) {
    write_path_ = WritePath::kGeneral;
  } else {
    write_path_ = seq_.chain4() ? WritePath::kChain4 : WritePath::kUnchained;
  }
  if (write_path_ != before) attach_window();
}

void Vga::write_memory(std::uint16_t offset, std::uint8_t value) {
  if (write_path_ == WritePath::kNone) return;
  std::uint32_t planes = plane_bits_;
  std::uint16_t address = offset;
  if (seq_.chain4()) {
    // Only the plane the low address bits name, if the map mask allows it.
    planes &= 0xFFu << (8 * (offset & 3));
    address = std::uint16_t(offset & 0xFFFC);
  }
  std::uint32_t& cell = vram_[address];
  if (write_path_ == WritePath::kChain4 || write_path_ == WritePath::kUnchained) {
    cell = (cell & ~planes) | ((value * 0x01010101u) & planes);
    return;
  }

  std::uint32_t set_reset = spread_planes(gc_.regs[0] & 0x0F);
  std::uint32_t data = 0;
  std::uint32_t bit_mask = gc_.bit_mask() * 0x01010101u;
  switch (gc_.write_mode()) {
    case 0: {
      std::uint32_t enable = spread_planes(gc_.regs[1] & 0x0F);
      data = ((rotate_right(value, gc_.rotate_count()) * 0x01010101u) & ~enable) | (set_reset & enable);
      break;
    }
    case 1: cell = (cell & ~planes) | (latch_ & planes); return;
    case 2: data = spread_planes(value & 0x0F); break;
    case 3:
      data = set_reset;
      bit_mask &= rotate_right(value, gc_.rotate_count()) * 0x01010101u;
      break;
  }
  switch (gc_.function()) {
    case 1: data &= latch_; break;
    case 2: data |= latch_; break;
    case 3: data ^= latch_; break;
    default: break;
  }
  data = (data & bit_mask) | (latch_ & ~bit_mask);
  cell = (cell & ~planes) | (data & planes);
}

std::uint8_t Vga::read_memory(std::uint16_t offset) {
  if (!window_enabled()) return 0xFF;
  int plane = gc_.read_map();
  std::uint16_t address = offset;
  if (seq_.chain4()) {
    plane = offset & 3;
    address = std::uint16_t(offset & 0xFFFC);
  }
  latch_ = vram_[address];
  if (!gc_.read_mode_compare()) return std::uint8_t(latch_ >> (8 * plane));
  // Colour compare: a 1 for each pixel whose planes (those not "don't
  // care") match the colour compare register.
  std::uint8_t result = 0xFF;
  for (int k = 0; k < 4; ++k) {
    if (!(gc_.regs[7] & (1 << k))) continue;
    auto byte = std::uint8_t(latch_ >> (8 * k));
    result &= (gc_.regs[2] & (1 << k)) ? byte : std::uint8_t(~byte);
  }
  return result;
}

}  // namespace kova
