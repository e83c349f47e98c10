// Images: a PixImage (width word, height word, pixels row by row) drawn in
// four passes per row, one per plane, each writing every fourth pixel, with
// pixel value 0 left transparent.
#include "modex/modex.h"
#include "modex/vga_access.h"
#include "pc/rtl/runtime.h"

namespace kova {

using namespace modex;

void mx_draw_image(int x_arg, int y_arg, FarPtr image, int flip) {
  ModexState& s = mx_state();
  Machine& m = rtl::current().machine();
  Memory& mem = m.memory();
  const int x = std::int16_t(x_arg);
  const auto y = std::uint16_t(y_arg);
  const std::uint16_t w = mem.read16(image);
  const std::uint16_t h = mem.read16(image + 2);
  if (w == 0 || h == 0 || !fits_its_segment(w, h)) return;

  s.image_row = y;
  // A start row off the screen is replaced by row 0: the rows that are
  // skipped do not move the destination, so the first row drawn lands there.
  auto d = std::uint16_t(s.draw_offset + s.row_offset[y < 240 ? y : 0] + (x >> 2));
  // Offsets within the image are 16-bit, as in its segment.
  auto source = std::uint16_t(image.offset + 4 + (flip ? std::uint32_t(h - 1) * w : 0u));
  const auto source_step = std::uint16_t(flip ? -int(w) : int(w));
  const std::uint8_t first_plane = plane_pair(x);

  for (unsigned row = 0; row < h; ++row) {
    if (s.image_row < 240) {
      // The row as host bytes when it lies whole in conventional RAM.
      const std::uint8_t* span = row_in_ram(mem, FarPtr(image.segment, source), w);
      // The four passes at once: each pixel to its own plane's byte.
      const bool drawn =
          span && draw_planar_row(m, 4, rotate_left(rotate_left(rotate_left(first_plane))),
                                  [&](Memory& vram) { vram.write_planar_nonzero(d, unsigned(x) & 3, span, w); });
      std::uint8_t plane = first_plane;
      for (int k = 0; k < 4 && !drawn; ++k, plane = rotate_left(plane)) {
        set_map_mask(m, plane);
        auto dst = std::uint16_t(d + (((x & 3) + k) >> 2));
        if (span) {
          // Columns k, k + 4, ... to consecutive bytes; 0 stays transparent.
          unsigned columns = unsigned(k) < w ? (w - unsigned(k) + 3) / 4 : 0;
          mem.write_nonzero(FarPtr(kVgaWindow >> 4, dst), span + k, columns, 4);
        } else {
          for (unsigned c = unsigned(k); c < w; c += 4, ++dst)
            if (std::uint8_t p = mem.read8(FarPtr(image.segment, std::uint16_t(source + c))))
              video_write(mem, dst, p);
        }
      }
      d = std::uint16_t(d + s.row_bytes);
    }
    ++s.image_row;
    source = std::uint16_t(source + source_step);
  }
  set_map_mask(m, 0xFF);
}

}  // namespace kova
