#pragma once
// STANDARD.COL: the palette every picture of the demonstration is drawn in.
// Colours are VGA DAC levels, 0 to 63 per component. The layout below is
// shared by the picture generators, which pick their colours from its ramps.
#include <array>
#include <cstdint>
#include <vector>

namespace kova::assets {

struct Rgb {
  double r = 0, g = 0, b = 0;
};

namespace pal {
constexpr int kBlack = 0;      // also the transparent pixel of every picture
constexpr int kGreyFirst = 1;  // 15 greys, dark to white
constexpr int kGreyCount = 15;
constexpr int kSkyFirst = 16;  // 40 sky blues, zenith to horizon
constexpr int kSkyCount = 40;
constexpr int kCloudFirst = 56;  // 40 cloud tones, shadow to sunlit white
constexpr int kCloudCount = 40;
constexpr int kGlowFirst = 96;  // 4 dim shades of the text colour
constexpr int kGlowCount = 4;
constexpr int kText = 100;        // the scroller's bright text colour
constexpr int kPanelFirst = 101;  // 13 steel blues of the logo's panel
constexpr int kPanelCount = 13;
constexpr int kGoldFirst = 114;  // 14 golds of the logo's letters
constexpr int kGoldCount = 14;
constexpr int kBallFirst = 128;  // 32 shades of the ball, shadow to highlight
constexpr int kBallCount = 32;
constexpr int kCubeFirst = 160;  // a 4 x 6 x 4 colour cube for general use
constexpr int kCubeCount = 96;
}  // namespace pal

using Palette = std::array<Rgb, 256>;

// The palette with exact 6-bit levels.
const Palette& standard_palette();

// The 768-byte file: red, green, blue of colours 0 to 255.
std::vector<std::uint8_t> make_palette_file();

}  // namespace kova::assets
