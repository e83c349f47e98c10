#include "pc/audio/sinc_interpolator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace kova {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The modified Bessel function of the first kind, order 0, by its series.
double bessel_i0(double x) {
  double sum = 1.0, term = 1.0;
  const double q = x * x / 4.0;
  for (int k = 1; k < 60 && term > 1e-20 * sum; ++k) {
    term *= q / (double(k) * double(k));
    sum += term;
  }
  return sum;
}

}  // namespace

SincInterpolator::SincInterpolator(double input_rate, double output_rate) {
  // Cutoff in cycles per input sample, and the kernel's half-length in input
  // samples: kZeroCrossings crossings of the sinc on each side.
  const double cutoff = 0.5 * std::min(1.0, output_rate / input_rate);
  const double half_length = double(kZeroCrossings) / (2.0 * cutoff);
  half_taps_ = int(std::ceil(half_length));
  const int taps = 2 * half_taps_;
  table_.assign(std::size_t(kPhases + 1) * std::size_t(taps), 0.0);
  const double window_norm = bessel_i0(kBeta);
  for (int k = 0; k <= kPhases; ++k) {
    double* row = &table_[std::size_t(k) * std::size_t(taps)];
    const double phase = double(k) / kPhases;
    double sum = 0.0;
    for (int t = 0; t < taps; ++t) {
      const double x = double(t + 1 - half_taps_) - phase;  // input samples from the instant
      const double r = x / half_length;
      if (std::fabs(r) >= 1.0) continue;
      const double u = 2.0 * cutoff * x;
      // The sinc's zeros exactly, so that an instant on an input sample
      // gives that sample alone.
      const double sinc = u == 0.0 ? 1.0 : u == std::round(u) ? 0.0 : std::sin(kPi * u) / (kPi * u);
      row[t] = 2.0 * cutoff * sinc * bessel_i0(kBeta * std::sqrt(1.0 - r * r)) / window_norm;
      sum += row[t];
    }
    for (int t = 0; t < taps; ++t) row[t] /= sum;  // unity gain at DC for every phase
  }
}

std::shared_ptr<const SincInterpolator> SincInterpolator::shared(double input_rate, double output_rate) {
  struct Made {
    double input_rate = 0.0, output_rate = 0.0;
    std::shared_ptr<const SincInterpolator> kernel;
  };
  // A few kernels, the oldest replaced first: the memory stays bounded
  // whatever rates are asked for.
  static std::mutex lock;
  static std::array<Made, 4> made;
  static std::size_t oldest = 0;
  const std::lock_guard<std::mutex> hold(lock);
  for (const Made& m : made)
    if (m.kernel && m.input_rate == input_rate && m.output_rate == output_rate) return m.kernel;
  made[oldest] = {input_rate, output_rate, std::make_shared<const SincInterpolator>(input_rate, output_rate)};
  const auto& kernel = made[oldest].kernel;
  oldest = (oldest + 1) % made.size();
  return kernel;
}

double SincInterpolator::at(const std::vector<float>& samples, std::int64_t index, double fraction) const {
  const int taps = 2 * half_taps_;
  const double position = fraction * kPhases;
  const int k = std::min(int(position), kPhases - 1);
  const double t = position - double(k);
  const double* a = &table_[std::size_t(k) * std::size_t(taps)];
  const double* b = a + taps;
  const std::int64_t first = index + 1 - half_taps_;
  const std::int64_t size = std::int64_t(samples.size());
  const int from = int(std::clamp<std::int64_t>(-first, 0, taps));
  const int to = int(std::clamp<std::int64_t>(size - first, 0, taps));
  double v = 0.0;
  for (int i = from; i < to; ++i) v += double(samples[std::size_t(first + i)]) * (a[i] + t * (b[i] - a[i]));
  return v;
}

}  // namespace kova
