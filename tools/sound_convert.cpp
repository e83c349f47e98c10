#include "tools/sound_convert.h"

#include <algorithm>
#include <cmath>

namespace kova::tools {

namespace {

constexpr int kZeroCrossings = 16;  // of the filter's sinc on each side
constexpr int kPhases = 512;        // table points per input sample

// The low-pass kernel at `cutoff` cycles per input sample, tabulated over
// 0 .. half_width input samples (it is symmetric) with a Blackman window.
std::vector<float> kernel_table(double cutoff, double half_width) {
  std::vector<float> table(std::size_t(std::ceil(half_width * kPhases)) + 2);
  for (std::size_t i = 0; i < table.size(); ++i) {
    const double x = double(i) / kPhases;
    if (x >= half_width) break;
    const double t = 2.0 * cutoff * x;
    const double sinc = t == 0.0 ? 1.0 : std::sin(M_PI * t) / (M_PI * t);
    const double w = x / half_width;  // 0 at the centre, 1 at the edge
    const double window = 0.42 + 0.5 * std::cos(M_PI * w) + 0.08 * std::cos(2.0 * M_PI * w);
    table[i] = float(2.0 * cutoff * sinc * window);
  }
  return table;
}

}  // namespace

std::vector<float> resample(const std::vector<float>& in, double from_hz, double to_hz) {
  if (in.empty() || from_hz <= 0 || to_hz <= 0) return {};
  const double step = from_hz / to_hz;  // input samples per output sample
  const double cutoff = 0.45 * std::min(from_hz, to_hz) / from_hz;
  const double half_width = kZeroCrossings / (2.0 * cutoff);
  const std::vector<float> table = kernel_table(cutoff, half_width);
  const auto weight = [&](double distance) {
    const double at = std::fabs(distance) * kPhases;
    const std::size_t i = std::size_t(at);
    if (i + 1 >= table.size()) return 0.0;
    const double f = at - double(i);
    return double(table[i]) * (1.0 - f) + double(table[i + 1]) * f;
  };
  const std::size_t count = std::size_t(double(in.size()) / step);
  const long last = long(in.size()) - 1;
  std::vector<float> out(count);
  for (std::size_t n = 0; n < count; ++n) {
    const double centre = double(n) * step;
    const long first = std::max(0L, long(std::ceil(centre - half_width)));
    const long end = std::min(last, long(std::floor(centre + half_width)));
    // Beyond the ends the signal is silence: the kernel there adds nothing.
    double sum = 0.0;
    for (long k = first; k <= end; ++k) sum += weight(centre - double(k)) * in[std::size_t(k)];
    out[n] = float(sum);
  }
  return out;
}

std::vector<std::uint8_t> to_unsigned8(const std::vector<float>& samples) {
  std::uint32_t seed = 0x6B6F7661;
  const auto uniform = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return double(seed >> 8) / 16777216.0;
  };
  std::vector<std::uint8_t> out(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double v = std::isfinite(samples[i]) ? double(samples[i]) : 0.0;
    const double level = v * 128.0 + 128.0 + (uniform() - uniform());  // triangular, +-1 step
    out[i] = std::uint8_t(std::clamp(std::floor(level + 0.5), 0.0, 255.0));
  }
  return out;
}

std::vector<std::uint8_t> wav_8bit_mono(std::uint32_t rate, const std::vector<std::uint8_t>& samples) {
  std::vector<std::uint8_t> b;
  b.reserve(44 + samples.size());
  const auto text = [&b](const char* s) {
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(s[i]));
  };
  const auto u32 = [&b](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
  };
  const auto u16 = [&b](std::uint16_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
  };
  text("RIFF");
  u32(std::uint32_t(36 + samples.size()));
  text("WAVE");
  text("fmt ");
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(rate);
  u32(rate);  // bytes per second
  u16(1);     // block alignment
  u16(8);     // bits per sample
  text("data");
  u32(std::uint32_t(samples.size()));
  b.resize(44 + samples.size());
  std::copy(samples.begin(), samples.end(), b.begin() + 44);
  return b;
}

}  // namespace kova::tools
