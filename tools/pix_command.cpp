// kova pix: Mode-X images to and from PNG.
#include <iostream>
#include <optional>

#include "pc/host/png_image.h"
#include "tools/commands.h"
#include "tools/options.h"
#include "tools/output_file.h"
#include "tools/pix_files.h"

namespace kova::tools {

namespace {

struct PixArgs {
  std::string action, in, out, palette;
};

std::optional<PixArgs> parse(const Args& args, int& status) {
  PixArgs p;
  std::vector<std::string> positional;
  OptionReader r("pix", args);
  status = -1;
  while (r.next()) {
    if (take_quiet(r)) continue;
    if (r.is("--palette")) {
      if (!r.value(p.palette)) status = r.fail("--palette needs a file");
    } else if (r.positional()) {
      positional.push_back(r.current());
    } else {
      status = r.unknown();
    }
    if (status >= 0) return std::nullopt;
  }
  if (positional.size() != 3) {
    status = usage_error("pix", "expected an action, an input and an output file");
    return std::nullopt;
  }
  p.action = positional[0];
  p.in = positional[1];
  p.out = positional[2];
  if (p.action != "to-png" && p.action != "from-png") {
    status = usage_error("pix", "unknown action '" + p.action + "'");
    return std::nullopt;
  }
  if (p.palette.empty()) {
    status = usage_error("pix", "--palette FILE.COL is required");
    return std::nullopt;
  }
  if (std::string why = check_outputs({p.in, p.palette}, {p.out}); !why.empty()) {
    status = usage_error("pix", why);
    return std::nullopt;
  }
  return p;
}

void pix_to_png(const PixArgs& a) {
  PixFile pix = read_pix(a.in);
  auto rgb = palette_rgb(read_palette(a.palette));
  std::vector<std::uint8_t> rgba(pix.pixels.size() * 4);
  for (std::size_t i = 0; i < pix.pixels.size(); ++i) {
    std::uint8_t v = pix.pixels[i];
    for (int c = 0; c < 3; ++c) rgba[i * 4 + c] = v ? rgb[v * 3 + c] : 0;
    rgba[i * 4 + 3] = v ? 255 : 0;  // pixel 0 is transparent
  }
  write_through(a.out, [&](const std::string& path) { write_png_rgba(path, pix.width, pix.height, rgba.data()); });
}

// The nearest of colours 1 to 255 (0 is kept for transparency); ties go to
// the lower index.
std::uint8_t nearest(const std::array<std::uint8_t, 768>& rgb, const std::uint8_t* px) {
  int best = 1;
  long best_d = -1;
  for (int i = 1; i < 256; ++i) {
    long d = 0;
    for (int c = 0; c < 3; ++c) {
      long e = long(px[c]) - long(rgb[i * 3 + c]);
      d += e * e;
    }
    if (best_d < 0 || d < best_d) {
      best_d = d;
      best = i;
      if (d == 0) break;
    }
  }
  return std::uint8_t(best);
}

void png_to_pix(const PixArgs& a) {
  auto rgb = palette_rgb(read_palette(a.palette));
  if (a.in == "-") throw std::runtime_error("from-png reads a PNG file by its name, not standard input");
  // Larger images are refused from the header, before their pixels are read.
  RgbaImage png = read_png_rgba(a.in, kMaxPixPixels);
  const std::size_t n = std::size_t(png.width) * std::size_t(png.height);
  PixFile pix;
  pix.width = png.width;
  pix.height = png.height;
  pix.pixels.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* px = &png.rgba[i * 4];
    pix.pixels[i] = px[3] < 128 ? 0 : nearest(rgb, px);
  }
  write_pix(a.out, pix);
}

int run_pix(const Args& args) {
  int status = 0;
  std::optional<PixArgs> parsed = parse(args, status);
  if (!parsed) return status;
  if (parsed->action == "to-png") pix_to_png(*parsed);
  else png_to_pix(*parsed);
  return 0;
}

}  // namespace

Subcommand pix_command() {
  return {"pix", "convert Mode-X images (.PIX) to and from PNG",
          "usage: kova pix to-png IN.PIX OUT.png --palette FILE.COL\n"
          "       kova pix from-png IN.png OUT.PIX --palette FILE.COL\n\n"
          "Converts between the graphics library's image files and PNG, with the\n"
          "colours of a 768-byte palette file.\n\n"
          "  to-png     pixel 0 becomes transparent, every other pixel its palette colour\n"
          "  from-png   transparent pixels (alpha below 128) become pixel 0, every other\n"
          "             pixel the nearest of palette colours 1 to 255; at most 65532 pixels\n\n"
          "The output is written in full or not at all ('-': standard output).\n" +
              std::string(kQuietUsage),
          run_pix};
}

}  // namespace kova::tools
