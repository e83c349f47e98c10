#pragma once
// Integrating a held level into host-rate bins (level x ticks per host
// sample): the audio bus's level sources and sample blocks, and the bin
// arithmetic (boundaries) that sources with bins of their own share. The
// walk remembers the bin its last position fell in and steps to the next
// boundary (boundary(k) = floor(k * f / rate)) by quotient and remainder, so
// consecutive pieces need no division.
//
// A piece of constant level is added to each bin it covers as
// level * gain * ticks, split only at bin boundaries and level changes.
//
// Bins live at `bins[(bin - base) & mask]`: base = first bin and mask = ~0 for
// a growing vector, base = 0 and mask = size - 1 for a power-of-two ring.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/machine/clock.h"

namespace kova {

struct BinWalk {
  float level = 0.0f;  // held since `last`
  Ticks last = 0;      // integrated up to here
  std::int64_t bin = 0;
  Ticks bin_begin = 0, bin_end = 0;
};

struct BinTarget {
  double* bins;
  std::int64_t base;
  std::uint64_t mask;
  double& at(std::int64_t bin) const { return bins[std::uint64_t(bin - base) & mask]; }
};

// Where host sample `bin` begins, and the host sample a time falls in.
inline Ticks bin_boundary(std::int64_t bin, int rate) { return Ticks(bin * kTicksPerSecond / rate); }
std::int64_t bin_containing(Ticks t, int rate);

// Steps from one bin boundary to the next without a division: a bin is
// `step` or `step + 1` ticks wide, as the remainder of k * f / rate at its
// end carries or not. The carry follows no pattern a branch predictor
// learns (at 44.1 kHz it comes at two bins in three, irregularly), so the
// step takes no branch, and both candidates for the next remainder are
// worked out at once, which keeps the chain from one step to the next short.
struct BinStep {
  explicit BinStep(int host_rate)
      : rate(host_rate), step(kTicksPerSecond / host_rate), extra(kTicksPerSecond % host_rate) {}
  // The remainder of boundary(bin)'s division, where stepping from it starts.
  std::int64_t remainder_at(std::int64_t bin) const { return (bin * kTicksPerSecond) % rate; }
  // The width of the bin that begins at the boundary whose remainder is
  // `rem`; `rem` becomes that of the bin's end.
  Ticks next(std::int64_t& rem) const {
    const std::int64_t carried = rem + (extra - rate);
    const bool carry = carried >= 0;
    rem = carry ? carried : rem + extra;
    return step + carry;
  }
  std::int64_t rate, step, extra;
};

// The widths in ticks of runs of consecutive bins, for the audio bus's
// per-sample arithmetic. The widths repeat every rate / gcd(f, rate) bins
// (2205 at 44.1 kHz); where that period is short, two periods of them are
// kept, so that any run up to a period long lies in them whole and is used
// where it lies, without a copy; other runs are copied or stepped out.
class BinWidths {
 public:
  explicit BinWidths(int host_rate);
  // The widths boundary(first + i + 1) - boundary(first + i) for i < count:
  // in the kept periods, or written into `scratch`.
  const double* run(std::int64_t first, std::size_t count, std::vector<double>& scratch) const;
  // Where the boundaries from `first` on lie, from the kept periods: b[k] -
  // b[0] = boundary(first + k) - boundary(first) for k <= count; null when
  // the periods are not kept or count is longer than one period.
  // The step from one boundary to the next, at this rate.
  const BinStep& steps() const { return steps_; }
  const std::int32_t* bounds(std::int64_t first, std::size_t count) const {
    if (period_ == 0 || count > period_) return nullptr;
    return bounds_.data() + first % std::int64_t(period_);
  }

 private:
  static constexpr std::int64_t kLongestKept = 1 << 16;
  BinStep steps_;
  std::size_t period_ = 0;            // 0: the period is longer than kLongestKept
  std::vector<double> kept_;          // the widths of bins 0 ... 2 period - 1
  std::vector<std::int32_t> bounds_;  // boundary(0 ... 2 period)
};

// Holds the walk's level (times gain) up to `until`. True if a bin changed.
bool hold_level(BinWalk& w, int rate, double gain, const BinTarget& to, Ticks until);

}  // namespace kova
