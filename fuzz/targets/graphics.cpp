// The graphics library's files: a PIX image (loaded as the demonstration
// loads its pictures, drawn at a few places in both directions and used as
// a font sheet) and a palette file (service of the library, through DOS),
// each shown on the virtual VGA for a frame.
#include "fuzz/harness/guest.h"
#include "fuzz/harness/target.h"
#include "modex/modex.h"

namespace kova::fuzz {
namespace {

constexpr double kFrameSeconds = 0.015;

void draw_image(const std::uint8_t* data, std::size_t size) {
  Guest g(1.0, fuzz_config(false));
  write_scratch("IMAGE.PIX", data, size);
  const FarPtr image = kv_load_asset("IMAGE.PIX");
  if (image.is_null()) return;
  mx_init(0, 0);
  mx_draw_image(0, 0, image, 0);
  mx_draw_image(200, 150, image, 1);
  mx_draw_image(319, 239, image, 0);
  mx_draw_char(8, 190, 'K', 100, image);
  mx_draw_char(300, 230, 159, 7, image);
  mx_show_page(0);
  g.idle(kFrameSeconds);
}

void load_palette(const std::uint8_t* data, std::size_t size) {
  Guest g(1.0, fuzz_config(false));
  write_scratch("COLOURS.COL", data, size);
  mx_init(0, 0);
  mx_load_palette("COLOURS.COL");
  mx_fill_rect(0, 0, 319, 239, 200);
  g.idle(kFrameSeconds);
}

[[maybe_unused]] const bool added = add_target("pix", draw_image) && add_target("col", load_palette);

}  // namespace
}  // namespace kova::fuzz
