#pragma once
// How the library touches the VGA: the ports it uses and video memory at
// segment A000, both through the machine as the program's code would.
#include <cstddef>
#include <cstdint>

#include "pc/machine/machine.h"
#include "pc/memory/memory.h"

namespace kova::modex {

inline constexpr std::uint16_t kSequencerIndex = 0x3C4;
inline constexpr std::uint16_t kMiscOutput = 0x3C2;
inline constexpr std::uint16_t kDacWriteIndex = 0x3C8;
inline constexpr std::uint16_t kDacData = 0x3C9;
inline constexpr std::uint16_t kCrtcIndex = 0x3D4;
inline constexpr std::uint16_t kCrtcData = 0x3D5;
inline constexpr std::uint16_t kInputStatus1 = 0x3DA;

inline constexpr std::uint8_t kSeqReset = 0x00;
inline constexpr std::uint8_t kSeqMapMask = 0x02;
inline constexpr std::uint8_t kSeqMemoryMode = 0x04;

inline constexpr std::uint8_t kStatusDisplayDisabled = 0x01;
inline constexpr std::uint8_t kStatusVerticalRetrace = 0x08;

// One 16-bit OUT: the index to 0x3C4, the value to 0x3C5.
inline void sequencer_write(Machine& m, std::uint8_t index, std::uint8_t value) {
  m.outw(kSequencerIndex, std::uint16_t((value << 8) | index));
}
inline void set_map_mask(Machine& m, std::uint8_t mask) { sequencer_write(m, kSeqMapMask, mask); }

// A row of n bytes of an image or font sheet from `start` on, as host
// bytes, when it lies whole within its segment and in conventional RAM
// (reading has no side effects there); null otherwise, and the row is read
// byte by byte as the drawing goes.
inline const std::uint8_t* row_in_ram(const Memory& mem, FarPtr start, std::size_t n) {
  return start.offset + n <= 0x10000u ? mem.ram_span(start.linear(), n) : nullptr;
}

// Whether a PixImage of w x h pixels lies within the 65536 bytes its 16-bit
// offsets reach. One that does not has a damaged header: drawing it would
// walk its segment round and round (up to 4 Gi pixels for a few bytes of
// file), so the routines draw nothing for it.
inline bool fits_its_segment(std::uint16_t w, std::uint16_t h) { return std::uint32_t(w) * h + 4 <= 0x10000; }

// A row of pixels drawn one plane at a time, each pixel (or each plane's
// pass) after an OUT of the map mask, made at once when nothing could tell
// the difference (Machine::io_burst): the OUTs' time taken in one step,
// the pixels written together, and the map mask left as the last OUT sets
// it. False, with nothing done, when the row must be drawn as it goes.
template <class Draw>
bool draw_planar_row(Machine& m, int map_mask_writes, std::uint8_t last_mask, Draw draw) {
  if (!m.memory().planar_direct() || !m.io_burst(2 * map_mask_writes)) return false;
  draw(m.memory());
  m.io().write16(kSequencerIndex, std::uint16_t((last_mask << 8) | kSeqMapMask));
  return true;
}

// A byte of segment A000.
inline void video_write(Memory& mem, std::uint16_t offset, std::uint8_t value) {
  mem.write8(kVgaWindow + offset, value);
}

// The plane mask as the drawing routines hold it: one plane in both halves
// of a byte, rotated left one bit per pixel.
inline std::uint8_t plane_pair(int x) { return std::uint8_t(0x11 << (x & 3)); }
inline std::uint8_t rotate_left(std::uint8_t v) { return std::uint8_t((v << 1) | (v >> 7)); }

}  // namespace kova::modex
