// CLOUDS.PIX: a daytime sky with cumulus clouds lit from the upper left.
// Opaque everywhere: it is the backdrop the balls are drawn over.
#include <algorithm>
#include <cmath>

#include "assets/images.h"
#include "assets/noise.h"
#include "assets/pix.h"

namespace kova::assets {
namespace {

double smoothstep(double e0, double e1, double x) {
  double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

Rgb mix(const Rgb& a, const Rgb& b, double t) {
  return Rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The sky from the zenith (row 0) to the haze at the bottom of the picture.
Rgb sky_colour(double y) {
  static const Rgb keys[] = {{4, 10, 31}, {9, 21, 47}, {19, 35, 57}, {33, 48, 62}, {45, 56, 63}};
  double t = std::clamp(y / (kCloudsHeight - 1), 0.0, 1.0) * 4;
  int s = std::min(int(t), 3);
  return mix(keys[s], keys[s + 1], t - s);
}

// One cumulus: a flat base and a crown of round puffs.
struct Cloud {
  double base_y = 0;
  struct Puff {
    double x, y, r;
  };
  std::vector<Puff> puffs;
};

std::vector<Cloud> make_cloud_shapes() {
  // x centre, base row, width, height of each cloud: big ones high in the
  // sky, smaller ones towards the horizon, as perspective would have it.
  static const double layout[][4] = {{48, 58, 84, 40},   {196, 44, 96, 38}, {120, 100, 70, 26}, {14, 124, 46, 18},
                                     {232, 116, 56, 20}, {86, 150, 50, 13}, {176, 158, 62, 12}, {250, 170, 30, 8}};
  Rng rng(0x4B4F5641u);
  std::vector<Cloud> clouds;
  for (const auto& l : layout) {
    Cloud c;
    c.base_y = l[1];
    double cx = l[0], width = l[2], height = l[3];
    int n = 5 + int(width / 14);
    for (int i = 0; i < n; ++i) {
      double u = (i + 0.5) / n * 2 - 1;  // -1 at the left end, 1 at the right
      double x = cx + u * width * 0.5 + rng.signed_unit() * width * 0.04;
      // Taller in the middle, lower at the ends.
      double top = height * (1 - 0.75 * u * u) * (0.8 + 0.3 * rng.unit());
      double r = std::max(4.0, top * (0.55 + 0.2 * rng.unit()));
      c.puffs.push_back({x, c.base_y - top + r, r});
    }
    clouds.push_back(std::move(c));
  }
  return clouds;
}

// Cloud density at a point, 0 (clear sky) to about 1 (deep inside).
double density(const std::vector<Cloud>& clouds, double x, double y) {
  double d = 0;
  // Billows: noise that roughens the outline of every puff.
  double rough = fractal_noise(x / 11.0, y / 9.0, 4, 17) - 0.5;
  for (const Cloud& c : clouds) {
    double inside = 0;
    for (const auto& p : c.puffs) {
      double dist = std::hypot(x - p.x, (y - p.y) * 1.15) / p.r;
      inside = std::max(inside, 1.0 - dist + rough * 0.45);
    }
    // The flat, slightly ragged base where the rising air condenses.
    double base = smoothstep(c.base_y + 3 + rough * 4, c.base_y - 3 + rough * 4, y);
    d = std::max(d, std::clamp(inside * 2.2, 0.0, 1.0) * base);
  }
  // Thin streaks of cirrus high up and haze bands near the horizon.
  double streak = fractal_noise(x / 60.0, y / 6.0, 4, 91);
  double high = smoothstep(0.62, 0.80, streak) * (1 - smoothstep(10, 40, y)) * 0.55;
  double low = smoothstep(0.58, 0.78, streak) * smoothstep(150, 185, y) * 0.5;
  return std::max(d, std::max(high, low));
}

}  // namespace

std::vector<std::uint8_t> make_clouds() {
  const std::vector<Cloud> clouds = make_cloud_shapes();
  const Rgb shadow{26, 30, 44}, lit{63, 63, 63};
  RgbImage img(kCloudsWidth, kCloudsHeight);
  for (int y = 0; y < kCloudsHeight; ++y) {
    for (int x = 0; x < kCloudsWidth; ++x) {
      double d = density(clouds, x, y);
      Rgb sky = sky_colour(y);
      if (d <= 0) {
        img.at(x, y) = sky;
        continue;
      }
      // Lit where the cloud thins towards the sun, shaded where it thickens.
      double toward_sun = density(clouds, x - 3, y - 4);
      double light = 0.62 + 1.1 * (d - toward_sun);
      light -= 0.25 * smoothstep(0.6, 1.0, d);  // the dense core is darker
      light = std::clamp(light, 0.0, 1.0);
      Rgb cloud = mix(shadow, lit, light);
      // Far clouds take on the colour of the haze.
      cloud = mix(cloud, sky, 0.35 * smoothstep(90, 189, y));
      img.at(x, y) = mix(sky, cloud, smoothstep(0.0, 0.55, d));
    }
  }
  ColourSet colours;
  colours.add_range(pal::kSkyFirst, pal::kSkyCount);
  colours.add_range(pal::kCloudFirst, pal::kCloudCount);
  return encode_pix(quantize(img, colours, 1.6));
}

}  // namespace kova::assets
