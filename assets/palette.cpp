#include "assets/palette.h"

#include <cmath>
#include <initializer_list>

namespace kova::assets {
namespace {

// Fills `count` entries from `first` with a piecewise-linear ramp through
// evenly spaced key colours, rounded to whole DAC levels.
void ramp(Palette& p, int first, int count, std::initializer_list<Rgb> keys) {
  const Rgb* k = keys.begin();
  const int segments = int(keys.size()) - 1;
  for (int i = 0; i < count; ++i) {
    double t = count == 1 ? 0.0 : double(i) * segments / (count - 1);
    int s = std::min(int(t), segments - 1);
    double f = t - s;
    Rgb c{k[s].r + (k[s + 1].r - k[s].r) * f, k[s].g + (k[s + 1].g - k[s].g) * f,
          k[s].b + (k[s + 1].b - k[s].b) * f};
    p[first + i] = Rgb{std::round(c.r), std::round(c.g), std::round(c.b)};
  }
}

Palette build() {
  Palette p{};
  ramp(p, pal::kGreyFirst, pal::kGreyCount, {{4, 4, 4}, {63, 63, 63}});
  ramp(p, pal::kSkyFirst, pal::kSkyCount, {{3, 8, 28}, {8, 20, 46}, {18, 34, 56}, {32, 47, 61}, {46, 56, 63}});
  ramp(p, pal::kCloudFirst, pal::kCloudCount,
       {{20, 24, 37}, {32, 36, 48}, {44, 47, 56}, {55, 57, 61}, {63, 63, 63}});
  ramp(p, pal::kGlowFirst, pal::kGlowCount, {{6, 14, 16}, {30, 50, 52}});
  p[pal::kText] = Rgb{48, 63, 63};
  ramp(p, pal::kPanelFirst, pal::kPanelCount, {{1, 2, 6}, {7, 10, 20}, {18, 24, 36}, {36, 42, 54}, {56, 60, 63}});
  ramp(p, pal::kGoldFirst, pal::kGoldCount, {{10, 4, 0}, {34, 16, 2}, {56, 36, 6}, {63, 52, 20}, {63, 63, 50}});
  ramp(p, pal::kBallFirst, pal::kBallCount,
       {{4, 0, 2}, {22, 1, 4}, {44, 4, 6}, {60, 16, 8}, {63, 40, 22}, {63, 63, 56}});
  int i = pal::kCubeFirst;
  for (int r = 0; r < 4; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 4; ++b) p[i++] = Rgb{21.0 * r, std::round(63.0 * g / 5), 21.0 * b};
  return p;
}

}  // namespace

const Palette& standard_palette() {
  static const Palette p = build();
  return p;
}

std::vector<std::uint8_t> make_palette_file() {
  std::vector<std::uint8_t> out;
  out.reserve(768);
  for (const Rgb& c : standard_palette()) {
    out.push_back(std::uint8_t(c.r));
    out.push_back(std::uint8_t(c.g));
    out.push_back(std::uint8_t(c.b));
  }
  return out;
}

}  // namespace kova::assets
