// kova pal: a palette file shown as a swatch.
#include "pc/host/png_image.h"
#include "tools/commands.h"
#include "tools/options.h"
#include "tools/output_file.h"
#include "tools/pix_files.h"

namespace kova::tools {

namespace {

constexpr int kCell = 16;  // pixels per colour square; 16 x 16 squares

int run_pal(const Args& args) {
  std::vector<std::string> positional;
  OptionReader r("pal", args);
  while (r.next()) {
    if (take_quiet(r)) continue;
    if (!r.positional()) return r.unknown();
    positional.push_back(r.current());
  }
  if (positional.size() != 3 || positional[0] != "to-png")
    return usage_error("pal", "expected: to-png FILE.COL OUT.png");
  if (std::string why = check_outputs({positional[1]}, {positional[2]}); !why.empty())
    return usage_error("pal", why);
  auto rgb = palette_rgb(read_palette(positional[1]));
  const int side = 16 * kCell;
  std::vector<std::uint8_t> image(std::size_t(side) * side * 3);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      int colour = (y / kCell) * 16 + x / kCell;
      for (int c = 0; c < 3; ++c) image[(std::size_t(y) * side + x) * 3 + c] = rgb[colour * 3 + c];
    }
  write_through(positional[2], [&](const std::string& path) { write_png_rgb(path, side, side, image.data()); });
  return 0;
}

}  // namespace

Subcommand pal_command() {
  return {"pal", "show a palette file (.COL) as a PNG swatch",
          std::string("usage: kova pal to-png FILE.COL OUT.png\n\n"
                      "Writes the 256 colours of a 768-byte palette file as a 256 x 256 PNG of\n"
                      "16 x 16 squares, colour 0 at the top left, in rows of 16. The output is\n"
                      "written in full or not at all ('-': standard output).\n\n") +
              kQuietUsage,
          run_pal};
}

}  // namespace kova::tools
