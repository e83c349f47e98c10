#include "pc/devices/opl2/opl2_synth.h"

#include <algorithm>
#include <limits>

#include "pc/audio/bin_walk.h"

namespace kova {

Opl2Synth::Opl2Synth(Ticks origin, int host_rate, std::int64_t first_bin)
    : origin_(origin), rate_(host_rate), bins_(std::size_t(kBins), 0.0), steps_(host_rate) {
  pos_ = origin;
  bin_ = bin_containing(origin, rate_);
  bin_end_ = bin_boundary(bin_ + 1, rate_);
  rem_ = steps_.remainder_at(bin_ + 1);
  bins_done_.store(first_bin);
  bins_taken_.store(first_bin);
}

bool Opl2Synth::push(Ticks when, int reg, std::uint8_t value, float gain) {
  std::uint64_t n = pushed_.load(std::memory_order_relaxed);
  if (n - applied_.load(std::memory_order_acquire) >= kQueue) return false;
  queue_[n % kQueue] = Event{when, reg, value, gain};
  pushed_.store(n + 1, std::memory_order_release);
  return true;
}

bool Opl2Synth::caught_up(Ticks horizon) const {
  return applied_.load(std::memory_order_acquire) == pushed_.load(std::memory_order_relaxed) &&
         made_shared_.load(std::memory_order_acquire) >= samples_before(horizon);
}

void Opl2Synth::take_bins(std::int64_t first, std::size_t count, double* acc) {
  // In at most two stretches that are whole in the ring, so that the adding
  // is one plain loop over arrays.
  std::size_t done = 0;
  while (done < count) {
    const std::size_t at = std::size_t(std::uint64_t(first + std::int64_t(done)) & std::uint64_t(kBins - 1));
    const std::size_t n = std::min(count - done, std::size_t(kBins) - at);
    const double* from = bins_.data() + at;
    double* to = acc + done;
    for (std::size_t i = 0; i < n; ++i) to[i] += from[i];
    done += n;
  }
  bins_taken_.store(first + std::int64_t(count), std::memory_order_release);
}

void Opl2Synth::apply(const Event& e) {
  if (e.reg != kGainChange) {
    chip_.write(e.reg, e.value);
    return;
  }
  // What sounded before the change keeps the old gain.
  hold(e.when);
  partial_ += double(acc_) * scale_;
  acc_ = 0;
  scale_ = double(e.gain) / 32768.0;
}

void Opl2Synth::hold(Ticks until) {
  if (until <= pos_) return;
  while (until >= bin_end_) {
    acc_ += std::int64_t(held_) * (bin_end_ - pos_);
    bins_[std::size_t(std::uint64_t(bin_) & std::uint64_t(kBins - 1))] = partial_ + double(acc_) * scale_;
    partial_ = 0.0;
    acc_ = 0;
    pos_ = bin_end_;
    next_bin(bin_, bin_end_, rem_);
  }
  acc_ += std::int64_t(held_) * (until - pos_);
  pos_ = until;
}

void Opl2Synth::integrate(Ticks first, std::size_t count) {
  // hold() at each sample's start, worked bin by bin: with the integral of
  // the samples known at every sample start (prefix sums), the integral up
  // to any tick is one lookup and one product, so each bin costs the same
  // whatever the number of samples in it. The sample held before `first`
  // leads the piece (buffer_[0]), as if it began a sample before it: the
  // integration stands at most that far back (pos_ >= first - one sample),
  // so every time asked for lies in the piece and no case is apart.
  buffer_[0] = std::int16_t(held_);
  std::array<std::int64_t, std::size_t(kPiece) + 1> before;  // sum of buffer_[0 ... i - 1], x ticks
  std::int64_t sum = 0;
  for (std::size_t i = 0; i <= count; ++i) {
    before[i] = sum;
    sum += std::int64_t(buffer_[i]) * kOplSampleTicks;
  }
  const Ticks lead = first - kOplSampleTicks;
  // Samples x ticks from `lead` to t, for pos_ <= t <= the last sample's
  // start (less than 2^32 ticks after `lead`).
  auto integral = [&](Ticks t) -> std::int64_t {
    const auto d = std::uint32_t(t - lead);
    const std::uint32_t i = d / std::uint32_t(kOplSampleTicks);
    return before[i] + std::int64_t(buffer_[i]) * std::int64_t(d - i * std::uint32_t(kOplSampleTicks));
  };
  double* const bins = bins_.data();
  const std::uint64_t mask = std::uint64_t(kBins - 1);
  const double scale = scale_;
  const Ticks end = first + Ticks(count - 1) * kOplSampleTicks;
  Ticks bin_end = bin_end_;
  std::int64_t bin = bin_, rem = rem_;
  std::int64_t at_pos = integral(pos_);
  if (bin_end <= end) {
    // The bin under way closes with what it held before the piece; every
    // later one is the piece's alone, its part from before a gain change
    // nought (the 0.0 + keeps a -0.0 reading +0.0, as that sum gives).
    const std::int64_t at_end = integral(bin_end);
    bins[std::uint64_t(bin) & mask] = partial_ + double(acc_ + (at_end - at_pos)) * scale;
    partial_ = 0.0;
    acc_ = 0;
    at_pos = at_end;
    next_bin(bin, bin_end, rem);
    while (bin_end <= end) {
      const std::int64_t next_at = integral(bin_end);
      bins[std::uint64_t(bin) & mask] = 0.0 + double(next_at - at_pos) * scale;
      at_pos = next_at;
      next_bin(bin, bin_end, rem);
    }
  }
  acc_ += integral(end) - at_pos;
  pos_ = end;
  bin_end_ = bin_end;
  bin_ = bin;
  rem_ = rem;
  held_ = buffer_[count];
}

bool Opl2Synth::work(Ticks horizon) {
  bool did = false;
  // Writes due before the next sample. Every write timed before the horizon
  // was queued before the horizon was raised past it, so it is visible here.
  std::uint64_t applied = applied_.load(std::memory_order_relaxed);
  const std::uint64_t pushed = pushed_.load(std::memory_order_acquire);
  while (applied < pushed && samples_before(queue_[applied % kQueue].when) <= made_) {
    apply(queue_[applied % kQueue]);
    applied_.store(++applied, std::memory_order_release);
    did = true;
  }
  // Samples up to the next write, the horizon, and the room in the ring
  // (a sample's level lands in the bins up to the one its start falls in).
  std::int64_t end = std::min(samples_before(horizon), made_ + kPiece);
  if (applied < pushed) end = std::min(end, samples_before(queue_[applied % kQueue].when));
  std::int64_t room_end = bin_boundary(bins_taken_.load(std::memory_order_acquire) + kBins - 2, rate_);
  end = std::min(end, samples_before(room_end) - 1);
  if (end > made_) {
    chip_.generate(buffer_.data() + 1, std::size_t(end - made_));
    integrate(origin_ + made_ * kOplSampleTicks, std::size_t(end - made_));
    made_ = end;
    made_shared_.store(made_, std::memory_order_release);
    did = true;
  }
  // The level is known up to the next sample's start, and no write or gain
  // change can come before the horizon: close the bins that end by then.
  hold(std::min(horizon, origin_ + made_ * kOplSampleTicks));
  if (bin_ > bins_done_.load(std::memory_order_relaxed)) {
    bins_done_.store(bin_, std::memory_order_release);
    did = true;
  }
  return did;
}

}  // namespace kova
