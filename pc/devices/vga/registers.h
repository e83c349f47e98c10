#pragma once
// The VGA's register groups as the card stores them. The raw bytes are the
// only truth; the accessors name the fields the model uses.
#include <array>
#include <cstdint>

namespace kova::vga {

// Bit k of a 4-bit plane mask spread to byte k (a table: the map mask
// changes at every ink pixel of a character).
inline constexpr std::array<std::uint32_t, 16> kPlaneBytes = [] {
  std::array<std::uint32_t, 16> t{};
  for (unsigned m = 0; m < 16; ++m)
    for (unsigned k = 0; k < 4; ++k)
      if (m & (1u << k)) t[m] |= 0xFFu << (8 * k);
  return t;
}();
inline std::uint32_t spread_planes(unsigned mask4) { return kPlaneBytes[mask4 & 0x0F]; }

// Miscellaneous output (write 0x3C2, read 0x3CC)
//   bit 0    I/O address select: 1 = CRTC and status at 0x3Dx, 0 = at 0x3Bx
//   bit 1    RAM enable
//   bits 3-2 clock select: 0 = 25.175 MHz, 1 = 28.322 MHz (2, 3 external)
//   bit 5    odd/even page select
//   bits 7-6 sync polarities (tell the monitor 350, 400 or 480 lines)
struct Misc {
  std::uint8_t value = 0x67;
  bool colour_addresses() const { return value & 0x01; }
  int clock_select() const { return (value >> 2) & 3; }
};

// Sequencer (index 0x3C4, data 0x3C5)
//   0 reset          bits 1-0: 1 = running (a 0 in either halts the sequencer)
//   1 clocking mode  bit 0: 8-dot characters (0 = 9 dots), bit 3: dot clock / 2,
//                    bit 5: screen off
//   2 map mask       bits 3-0: planes that CPU writes reach
//   3 character map select
//   4 memory mode    bit 1: extended memory, bit 2: odd/even off, bit 3: chain-4
struct Sequencer {
  static constexpr int kCount = 5;
  std::uint8_t index = 0;
  std::array<std::uint8_t, kCount> regs{};
  bool eight_dot_chars() const { return regs[1] & 0x01; }
  bool half_dot_clock() const { return regs[1] & 0x08; }
  bool screen_off() const { return regs[1] & 0x20; }
  std::uint8_t map_mask() const { return regs[2] & 0x0F; }
  bool chain4() const { return regs[4] & 0x08; }
};

// CRT controller (index 0x3D4, data 0x3D5; 0x3B4/0x3B5 with mono addresses)
//   00 horizontal total (characters - 5)      01 horizontal display end (characters - 1)
//   02 start horizontal blanking              03 end horizontal blanking
//   04 start horizontal retrace               05 end horizontal retrace
//   06 vertical total (lines - 2), bits 7-0   07 overflow: bit 0 VT8, 1 VDE8, 2 VRS8,
//                                                3 VBS8, 4 LC8, 5 VT9, 6 VDE9, 7 VRS9
//   08 preset row scan                        09 maximum scan line: bits 4-0 lines per
//                                                row - 1, bit 5 VBS9, bit 6 LC9, bit 7 double scan
//   0A/0B cursor start/end                    0C/0D start address high/low
//   0E/0F cursor location                     10 vertical retrace start
//   11 vertical retrace end: bits 3-0 end (low 4 bits of the line), bit 7 protects 00-07
//   12 vertical display end (lines - 1)       13 offset (row step / 2, in address units)
//   14 underline location: bit 6 double-word addressing
//   15/16 start/end vertical blanking         17 mode control: bit 5 address wrap,
//                                                bit 6 byte mode (0 = word mode)
//   18 line compare
struct Crtc {
  static constexpr int kCount = 0x19;
  std::uint8_t index = 0;
  std::array<std::uint8_t, kCount> regs{};

  std::uint8_t overflow() const { return regs[0x07]; }
  int horizontal_total_chars() const { return regs[0x00] + 5; }
  int display_end_chars() const { return regs[0x01] + 1; }
  int vertical_total() const { return regs[0x06] | ((overflow() & 0x01) << 8) | ((overflow() & 0x20) << 4); }
  int vertical_display_end() const { return regs[0x12] | ((overflow() & 0x02) << 7) | ((overflow() & 0x40) << 3); }
  int vertical_retrace_start() const { return regs[0x10] | ((overflow() & 0x04) << 6) | ((overflow() & 0x80) << 2); }
  int vertical_retrace_end() const { return regs[0x11] & 0x0F; }
  bool protect() const { return regs[0x11] & 0x80; }
  int max_scan_line() const { return regs[0x09] & 0x1F; }
  bool double_scan() const { return regs[0x09] & 0x80; }
  std::uint16_t start_address() const { return std::uint16_t((regs[0x0C] << 8) | regs[0x0D]); }
  int offset() const { return regs[0x13]; }
  bool double_word() const { return regs[0x14] & 0x40; }
  bool byte_mode() const { return regs[0x17] & 0x40; }
  bool address_wrap() const { return regs[0x17] & 0x20; }
};

// Graphics controller (index 0x3CE, data 0x3CF)
//   0 set/reset            1 enable set/reset      2 colour compare
//   3 data rotate: bits 2-0 count, bits 4-3 function (0 copy, 1 AND, 2 OR, 3 XOR)
//   4 read map select      5 mode: bits 1-0 write mode, bit 3 read mode, bit 4 odd/even,
//                            bit 6 256-colour shift
//   6 miscellaneous: bit 0 graphics, bits 3-2 memory map (0 = A0000 128K,
//     1 = A0000 64K, 2 = B0000 32K, 3 = B8000 32K)
//   7 colour don't care    8 bit mask
struct Graphics {
  static constexpr int kCount = 9;
  std::uint8_t index = 0;
  std::array<std::uint8_t, kCount> regs{};
  int rotate_count() const { return regs[3] & 7; }
  int function() const { return (regs[3] >> 3) & 3; }
  int read_map() const { return regs[4] & 3; }
  int write_mode() const { return regs[5] & 3; }
  bool read_mode_compare() const { return regs[5] & 0x08; }
  int memory_map() const { return (regs[6] >> 2) & 3; }
  std::uint8_t bit_mask() const { return regs[8]; }
};

// Attribute controller (0x3C0 index and data through one flip-flop, which a
// read of input status 1 resets to "index"; 0x3C1 reads data)
//   index bit 5: palette address source (0 = the CPU owns the palette, screen blank)
//   00-0F palette   10 mode control: bit 0 graphics, bit 6 8-bit colour
//   11 overscan     12 colour plane enable   13 horizontal pel panning   14 colour select
struct Attribute {
  static constexpr int kCount = 0x15;
  std::uint8_t index = 0;  // with the palette address source bit
  bool data_next = false;  // the flip-flop
  std::array<std::uint8_t, kCount> regs{};
  bool display_enabled() const { return index & 0x20; }
  bool graphics() const { return regs[0x10] & 0x01; }
  bool eight_bit_colour() const { return regs[0x10] & 0x40; }
};

// DAC: 256 entries of three 6-bit levels. 0x3C8 write index, 0x3C7 read index
// (write) and state (read), 0x3C9 data (red, green, blue in turn), 0x3C6 pel mask.
struct Dac {
  std::array<std::uint8_t, 256 * 3> levels{};
  std::uint8_t write_index = 0;
  std::uint8_t read_index = 0;
  std::uint8_t component = 0;  // 0 red, 1 green, 2 blue of the entry in progress
  bool reading = false;        // the last index written was the read index
  std::uint8_t pel_mask = 0xFF;
  std::array<std::uint8_t, 3> pending{};  // a write takes effect when blue arrives
};

}  // namespace kova::vga
