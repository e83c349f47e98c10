/*
 * Adds a held level into per-bin sums and supplies the bin widths that turn such sums back into
 * levels. hold_level loads a walk's saved bin into a Stepper, which splits the stretch at bin
 * boundaries and saves its position when destroyed, so the next call resumes there. BinWidths
 * steps with the same BinStep arithmetic.
 */
#include "pc/audio/bin_walk.h"

#include <algorithm>
#include <numeric>

namespace kova {

std::int64_t bin_containing(Ticks t, int rate) {
  // Boundaries round down, so this estimate can fall short: with 10 ticks a second and rate 3 they
  // lie at 0, 3, 6, 10, and t = 3 gives 9 / 10 = 0, which the first loop raises to 1.
  std::int64_t k = std::int64_t(t) * rate / kTicksPerSecond;
  while (bin_boundary(k + 1, rate) <= t) ++k;
  while (bin_boundary(k, rate) > t) --k;
  return k;
}

BinWidths::BinWidths(int host_rate) : steps_(host_rate) {
  // boundary(k + period) = boundary(k) + period * f / rate, a whole number of ticks.
  const std::int64_t period = host_rate / std::gcd(kTicksPerSecond, std::int64_t(host_rate));
  // period_ stays 0, which tells run and bounds that no table exists.
  if (period > kLongestKept) return;
  period_ = std::size_t(period);
  kept_.resize(2 * period_);
  bounds_.resize(2 * period_ + 1);
  std::int64_t rem = 0;
  for (std::size_t k = 0; k < kept_.size(); ++k) {
    const Ticks w = steps_.next(rem);
    kept_[k] = double(w);
    bounds_[k + 1] = std::int32_t(bounds_[k] + w);
  }
}

const double* BinWidths::run(std::int64_t first, std::size_t count, std::vector<double>& scratch) const {
  if (period_ == 0) {
    scratch.resize(count);
    std::int64_t rem = steps_.remainder_at(first);
    for (double& w : scratch) w = double(steps_.next(rem));
    return scratch.data();
  }
  std::size_t at = std::size_t(first % std::int64_t(period_));
  if (count <= period_) return kept_.data() + at;
  scratch.resize(count);
  // Only the first piece starts mid-period: with period 2205, first = 2200 and count = 3000 copy
  // 5, 2205 and 790 widths.
  for (std::size_t done = 0; done < count; at = 0) {
    const std::size_t n = std::min(count - done, period_ - at);
    std::copy_n(kept_.data() + at, n, scratch.data() + done);
    done += n;
  }
  return scratch.data();
}

namespace {

// The walk's bin state kept in registers across a loop.
class Stepper {
 public:
  Stepper(BinWalk& w, int rate) : w_(w), rate_(rate), steps_(rate) {
    bin_ = w.bin;
    begin_ = w.bin_begin;
    end_ = w.bin_end;
    // Taken at the bin's end, because next() measures the bin that begins there.
    rem_ = steps_.remainder_at(bin_ + 1);
    if (end_ != bin_boundary(bin_ + 1, rate_)) seek(w.last);  // not walked yet
  }
  ~Stepper() {
    w_.bin = bin_;
    w_.bin_begin = begin_;
    w_.bin_end = end_;
  }
  // Adds v over [pos, until).
  void add(const BinTarget& to, double v, Ticks pos, Ticks until) {
    // Silence advances `last` but not the bin, so pos may lie past it; short gaps are stepped,
    // longer ones need a fresh seek.
    if (pos < begin_ || pos >= end_) {
      if (pos >= end_ && pos < end_ + 4 * steps_.step) {
        while (pos >= end_) next();
      } else {
        seek(pos);
      }
    }
    while (pos < until) {
      Ticks end = end_ < until ? end_ : until;
      to.at(bin_) += v * double(end - pos);
      pos = end;
      if (pos == end_) next();
    }
  }

 private:
  void seek(Ticks pos) {
    bin_ = bin_containing(pos, rate_);
    begin_ = bin_boundary(bin_, rate_);
    end_ = bin_boundary(bin_ + 1, rate_);
    rem_ = steps_.remainder_at(bin_ + 1);
  }
  void next() {
    ++bin_;
    begin_ = end_;
    end_ += steps_.next(rem_);
  }
  BinWalk& w_;
  const int rate_;
  const BinStep steps_;
  std::int64_t bin_, rem_;
  Ticks begin_, end_;
};

}  // namespace

bool hold_level(BinWalk& w, int rate, double gain, const BinTarget& to, Ticks until) {
  if (until <= w.last) return false;
  Ticks pos = w.last;
  // Set before the silence test, so a later level starts where the silence ended.
  w.last = until;
  double v = double(w.level) * gain;
  if (v == 0.0) return false;  // silence adds nothing
  Stepper(w, rate).add(to, v, pos, until);
  return true;
}

}  // namespace kova
