// The audio bus's block loops: each compiled form this processor runs gives
// the portable form's bits, on the values where rounding and clamping turn
// (halves, the edges of the 16-bit range, signed zeros, values that only
// just miss a half) and on random mixes at odd lengths; and the bin widths,
// kept as a period or stepped out, are the boundaries' differences.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "pc/audio/bin_levels.h"
#include "pc/audio/bin_walk.h"

using namespace kova;
using bin_levels::Form;

namespace {

std::vector<Form> forms_here() {
  std::vector<Form> forms;
  for (Form f : {Form::sse2, Form::avx2})
    if (bin_levels::form_available(f)) forms.push_back(f);
  return forms;
}

// Levels (before the scale to 16 bits) where the conversion decides something.
std::vector<double> turning_levels() {
  std::vector<double> v;
  for (double s : {0.0, 0.5, 1.5, 2.5, 100.5, 32766.5, 32767.0, 32767.5, 32768.0, 40000.0, 1e300,
                   std::numeric_limits<double>::infinity()}) {
    for (double x : {s, std::nextafter(s, 0.0), std::nextafter(s, 1e308)}) {
      v.push_back(x / 32767.0);
      v.push_back(-x / 32767.0);
    }
  }
  v.push_back(-0.0);
  return v;
}

}  // namespace

TEST(BinLevels, EveryFormConvertsAsThePortableOne) {
  std::mt19937_64 rng(20);
  std::uniform_real_distribution<double> level(-1.3, 1.3);
  std::vector<double> levels = turning_levels();
  for (int i = 0; i < 5000; ++i) levels.push_back(level(rng));
  std::vector<double> bins, widths;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const double w = 324.0 + double(rng() % 2);
    widths.push_back(w);
    bins.push_back(levels[i] * w);
  }
  for (double gain : {1.0, 0.7071067811865476, 3.0}) {
    // Every length up to a few vectors, and the whole, so that each form's
    // tail is taken too.
    for (std::size_t n :
         {std::size_t(0), std::size_t(1), std::size_t(3), std::size_t(7), std::size_t(13), bins.size()}) {
      std::vector<std::int16_t> want(n), got(n);
      bin_levels::to_pcm(bins.data(), widths.data(), gain, want.data(), n, Form::portable);
      std::vector<double> want_levels(bins.begin(), bins.begin() + std::ptrdiff_t(n)), got_levels = want_levels;
      bin_levels::divide(want_levels.data(), widths.data(), n, Form::portable);
      for (Form f : forms_here()) {
        bin_levels::to_pcm(bins.data(), widths.data(), gain, got.data(), n, f);
        EXPECT_EQ(got, want) << "form " << int(f) << ", gain " << gain << ", " << n << " samples";
        got_levels.assign(bins.begin(), bins.begin() + std::ptrdiff_t(n));
        bin_levels::divide(got_levels.data(), widths.data(), n, f);
        EXPECT_EQ(got_levels, want_levels) << "form " << int(f);
      }
    }
  }
}

TEST(BinLevels, WidthsAreTheBoundariesDifferences) {
  // 44100 Hz repeats every 2205 bins, kept; a prime rate's period is too
  // long to keep and is stepped out. Runs shorter and longer than a period,
  // from starts on both sides of a period's end.
  for (int rate : {44100, 48000, 100003}) {
    const BinWidths widths(rate);
    std::vector<double> scratch;
    for (std::int64_t first :
         {std::int64_t(0), std::int64_t(2000), std::int64_t(2205 * 7 - 3), std::int64_t(123456789)}) {
      for (std::size_t count : {std::size_t(1), std::size_t(1103), std::size_t(2205), std::size_t(5000)}) {
        const double* got = widths.run(first, count, scratch);
        for (std::size_t i = 0; i < count; ++i) {
          const std::int64_t bin = first + std::int64_t(i);
          ASSERT_EQ(got[i], double(bin_boundary(bin + 1, rate) - bin_boundary(bin, rate)))
              << rate << " Hz, bin " << bin << " of a run of " << count;
        }
        const std::int32_t* bounds = widths.bounds(first, count);
        ASSERT_EQ(bounds == nullptr, rate == 100003 || count > 2205);
        for (std::size_t k = 0; bounds && k <= count; ++k)
          ASSERT_EQ(bounds[k] - bounds[0], bin_boundary(first + std::int64_t(k), rate) - bin_boundary(first, rate))
              << rate << " Hz, boundary " << first + std::int64_t(k);
      }
    }
  }
}
