// Characters from a font sheet: a PixImage of 16 x 8 cells holding the
// characters 32 to 159. Every non-zero pixel of the cell is ink, drawn in
// the caller's colour with the map mask set for its plane.
#include <algorithm>
#include <bit>

#include "modex/modex.h"
#include "modex/vga_access.h"
#include "pc/rtl/runtime.h"

namespace kova {

using namespace modex;

namespace {

// Bit k set when byte k of p[0..7] is not 0, the eight bytes taken at once:
// adding 0x7F to each byte's low seven bits carries into its top bit unless
// they are all 0, and the byte's own top bit is or-ed in; the multiply then
// gathers the eight top bits into the high byte.
std::uint8_t ink_bits8(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int k = 0; k < 8; ++k) v |= std::uint64_t(p[k]) << (8 * k);  // one 64-bit load
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  const std::uint64_t top = (((v & kLow7) + kLow7) | v) & ~kLow7;
  return std::uint8_t(((top >> 7) * 0x0102040810204080ull) >> 56);
}

// The ink of one row of up to 64 pixels as bits.
std::uint64_t ink_bits(const std::uint8_t* span, unsigned n) {
  std::uint64_t ink = 0;
  unsigned i = 0;
  for (; i + 8 <= n; i += 8) ink |= std::uint64_t(ink_bits8(span + i)) << i;
  for (; i < n; ++i) ink |= std::uint64_t(span[i] != 0) << i;
  return ink;
}

// A cell of up to 64 x 32 pixels whose rows all lie whole in conventional
// RAM, drawn at once (the map-mask OUT before each pixel of ink taken
// together, see draw_planar_row): false, with nothing done, otherwise.
bool draw_whole_cell(Machine& m, FarPtr sheet, std::uint16_t source, unsigned width, unsigned cw, unsigned rows,
                     std::uint16_t d, std::uint16_t row_bytes, unsigned first_lane, std::uint8_t colour) {
  if (cw > 64 || rows > 32) return false;
  std::uint64_t ink[32];
  int outs = 0;
  unsigned last_lane = 0;
  for (unsigned row = 0; row < rows; ++row, source = std::uint16_t(source + width)) {
    const std::uint8_t* span = row_in_ram(m.memory(), FarPtr(sheet.segment, source), cw);
    if (!span) return false;
    ink[row] = ink_bits(span, cw);
    outs += std::popcount(ink[row]);
    if (ink[row]) last_lane = first_lane + 63u - unsigned(std::countl_zero(ink[row]));
  }
  if (outs == 0) return true;  // no ink: no OUT, nothing drawn
  return draw_planar_row(m, outs, plane_pair(int(last_lane)), [&](Memory& vram) {
    for (unsigned row = 0; row < rows; ++row)
      vram.write_planar_bits(std::uint16_t(d + row * row_bytes), first_lane, ink[row], colour);
  });
}

}  // namespace

void mx_draw_char(int x_arg, int y_arg, int c_arg, int colour_arg, FarPtr sheet) {
  ModexState& s = mx_state();
  Machine& m = rtl::current().machine();
  Memory& mem = m.memory();
  const int x = std::int16_t(x_arg);
  const auto y = std::uint16_t(y_arg);
  const int c = std::int16_t(c_arg);
  const auto colour = std::uint8_t(colour_arg);
  const std::uint16_t w = mem.read16(sheet);
  const std::uint16_t h = mem.read16(sheet + 2);
  if (w < 16 || h < 8 || !fits_its_segment(w, h) || c < 32 || c > 159) return;
  // A character starting below the screen, or above it (negative y), draws
  // nothing.
  s.char_row = y;
  if (s.char_row >= 240) return;

  const unsigned cw = w / 16u, ch = h / 8u;
  const unsigned cell = unsigned(c - 32);
  auto source = std::uint16_t(sheet.offset + 4 + (cell / 16) * ch * w + (cell % 16) * cw);
  auto d = std::uint16_t(s.draw_offset + s.row_offset[y] + (x >> 2));
  const std::uint8_t first_plane = plane_pair(x);

  const unsigned first_lane = unsigned(x) & 3;
  const unsigned rows = std::min(ch, 240u - s.char_row);
  if (draw_whole_cell(m, sheet, source, w, cw, rows, d, s.row_bytes, first_lane, colour)) {
    s.char_row = std::uint16_t(s.char_row + rows);
    return;
  }
  for (unsigned row = 0; row < ch && s.char_row < 240; ++row) {
    // The cell's row is read once, when it lies whole in conventional RAM
    // (reading has no side effects there); elsewhere pixel by pixel as the
    // drawing goes.
    const std::uint8_t* span = row_in_ram(mem, FarPtr(sheet.segment, source), cw);
    if (span) {
      // The ink of up to 64 columns as bits, then one map mask and one byte
      // per set bit: no branch per pixel on whether it is ink.
      for (unsigned base = 0; base < cw; base += 64) {
        std::uint64_t ink = ink_bits(span + base, std::min(cw - base, 64u));
        if (ink &&
            draw_planar_row(m, std::popcount(ink), plane_pair(int(first_lane + base) + 63 - std::countl_zero(ink)),
                            [&](Memory& vram) { vram.write_planar_bits(d, first_lane + base, ink, colour); }))
          continue;
        while (ink) {
          const unsigned i = base + unsigned(std::countr_zero(ink));
          ink &= ink - 1;
          // Pixel i is in plane (x + i) mod 4, (x mod 4 + i) / 4 bytes on.
          set_map_mask(m, plane_pair(int(first_lane + i)));
          video_write(mem, std::uint16_t(d + ((first_lane + i) >> 2)), colour);
        }
      }
    } else {
      std::uint8_t plane = first_plane;
      auto dst = d;
      for (unsigned i = 0; i < cw; ++i) {
        if (mem.read8(FarPtr(sheet.segment, std::uint16_t(source + i)))) {
          set_map_mask(m, plane);
          video_write(mem, dst, colour);
        }
        plane = rotate_left(plane);
        if (plane & 0x01) dst = std::uint16_t(dst + 1);  // wrapped from plane 3 to plane 0
      }
    }
    d = std::uint16_t(d + s.row_bytes);
    source = std::uint16_t(source + w);
    ++s.char_row;
  }
}

}  // namespace kova
