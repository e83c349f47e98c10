#include "pc/devices/opl2/opl2_synth.h"

#include <algorithm>
#include <limits>

#include "pc/audio/bin_walk.h"
#include "pc/machine/processor.h"

#if KOVA_AVX2_FORMS
#include <immintrin.h>
#endif

namespace kova {

namespace {

// A piece's prefix sums and levels are read eight at a time from any of its
// samples on, so their arrays run this far past the last one.
constexpr std::size_t kSumsPad = 8;

// Four bins close together only where their ends lie within eight samples:
// three bin widths short of seven samples.
bool bins_close_in_fours(const BinStep& steps) { return 3 * (steps.step + 1) < 7 * kOplSampleTicks; }

// Samples x ticks from a piece's lead to `d` ticks after it.
inline std::int64_t integral_at(const std::int32_t* before, const std::int32_t* level, std::uint32_t d) {
  const std::uint32_t i = d / std::uint32_t(kOplSampleTicks);
  return std::int64_t(before[i]) * kOplSampleTicks +
         std::int64_t(level[i]) * std::int64_t(d - i * std::uint32_t(kOplSampleTicks));
}

#if KOVA_AVX2_FORMS
// Integrate's prefix sums eight samples at a time: level[i] = samples[i]
// and before[i] = the sum of samples[0, i), for i in [0, n) with n a
// multiple of 8; returns the sum of all n. Whole numbers: the same as the
// plain loop's.
[[KOVA_TARGET_AVX2]] std::int32_t prefix_sums_avx2(const std::int16_t* samples, std::size_t n, std::int32_t* before,
                                                   std::int32_t* level) {
  __m256i carry = _mm256_setzero_si256();  // the sum before these eight, in every lane
  for (std::size_t i = 0; i < n; i += 8) {
    const __m256i x = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i)));
    // Sums within each half, then the low half's total added to the high one.
    __m256i sums = _mm256_add_epi32(x, _mm256_slli_si256(x, 4));
    sums = _mm256_add_epi32(sums, _mm256_slli_si256(sums, 8));
    const __m256i low_total = _mm256_permute2x128_si256(_mm256_shuffle_epi32(sums, 0xFF), sums, 0x08);
    sums = _mm256_add_epi32(sums, low_total);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(level + i), x);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(before + i), _mm256_add_epi32(carry, _mm256_sub_epi32(sums, x)));
    carry = _mm256_add_epi32(carry, _mm256_permutevar8x32_epi32(sums, _mm256_set1_epi32(7)));
  }
  return _mm256_cvtsi256_si32(carry);
}

// Closes bins four at a time, `n` of them (a multiple of four) in one
// piece, their ends `from + bounds[k]` ticks after its lead: out[k] =
// 0.0 + (integral at the end - at the one before, the first time at `at`)
// x scale, as the plain loop of Opl2Synth::integrate does. The integrals are
// whole numbers below 2^53, exact in doubles, and so are their differences,
// the very numbers that loop converts. A bin end's sample is
// floor((d + 1/2) / 288), the half keeping the product off whole numbers;
// the four samples lie within eight of the first, where one vector read
// and a lane permutation fetch their sums. Returns the integral at the last end.
[[KOVA_TARGET_AVX2]] std::int64_t close_bins_avx2(const std::int32_t* before, const std::int32_t* level,
                                                  const std::int32_t* bounds, std::int32_t from, std::size_t n,
                                                  double scale, std::int64_t at, double* out) {
  const __m128i from4 = _mm_set1_epi32(from);
  const __m256d half = _mm256_set1_pd(0.5), per_sample = _mm256_set1_pd(1.0 / double(kOplSampleTicks));
  const __m256d ticks = _mm256_set1_pd(double(kOplSampleTicks)), scale4 = _mm256_set1_pd(scale);
  __m256d last = _mm256_set1_pd(double(at));
  for (std::size_t k = 0; k < n; k += 4) {
    const __m128i d = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bounds + k)), from4);
    const __m256d dd = _mm256_cvtepi32_pd(d);
    const __m128i i = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_add_pd(dd, half), per_sample));
    const __m256d offset = _mm256_sub_pd(dd, _mm256_mul_pd(_mm256_cvtepi32_pd(i), ticks));
    const int i0 = _mm_cvtsi128_si32(i);
    const __m256i lanes = _mm256_castsi128_si256(_mm_sub_epi32(i, _mm_set1_epi32(i0)));
    const __m256i sums = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(before + i0));
    const __m256i levels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(level + i0));
    const __m256d sum = _mm256_cvtepi32_pd(_mm256_castsi256_si128(_mm256_permutevar8x32_epi32(sums, lanes)));
    const __m256d lvl = _mm256_cvtepi32_pd(_mm256_castsi256_si128(_mm256_permutevar8x32_epi32(levels, lanes)));
    const __m256d integral = _mm256_add_pd(_mm256_mul_pd(sum, ticks), _mm256_mul_pd(lvl, offset));
    // Each integral less the one before it: [last, i0, i1, i2].
    const __m256d earlier = _mm256_blend_pd(_mm256_permute4x64_pd(integral, 0x93), last, 0x1);
    const __m256d bins = _mm256_mul_pd(_mm256_sub_pd(integral, earlier), scale4);
    _mm256_storeu_pd(out + k, _mm256_add_pd(_mm256_setzero_pd(), bins));
    last = _mm256_permute4x64_pd(integral, 0xFF);
  }
  return std::int64_t(_mm256_cvtsd_f64(last));
}
#endif

}  // namespace

Opl2Synth::Opl2Synth(Ticks origin, int host_rate, std::int64_t first_bin)
    : origin_(origin),
      rate_(host_rate),
      bins_(std::size_t(kBins), 0.0),
      bin_widths_(host_rate),
      vector_bins_(processor_has_avx2() && bins_close_in_fours(bin_widths_.steps())),
      vector_sums_(processor_has_avx2()) {
  pos_ = origin;
  bin_ = bin_containing(origin, rate_);
  bin_end_ = bin_boundary(bin_ + 1, rate_);
  rem_ = bin_widths_.steps().remainder_at(bin_ + 1);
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

bool Opl2Synth::idle(const Event& e) const {
  return early_idle_writes_ && e.reg != kGainChange && chip_.write_changes_nothing(e.reg, e.value);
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
  std::array<std::int32_t, std::size_t(kPiece) + 1 + kSumsPad> before, level;
  std::int32_t sum = 0;
  std::size_t i = 0;
#if KOVA_AVX2_FORMS
  if (vector_sums_) {
    i = (count + 1) & ~std::size_t(7);
    sum = prefix_sums_avx2(buffer_.data(), i, before.data(), level.data());
  }
#endif
  for (; i <= count; ++i) {
    before[i] = sum;
    level[i] = buffer_[i];
    sum += buffer_[i];
  }
  std::fill_n(before.begin() + std::ptrdiff_t(count) + 1, kSumsPad, 0);
  std::fill_n(level.begin() + std::ptrdiff_t(count) + 1, kSumsPad, 0);
  const Ticks lead = first - kOplSampleTicks;
  // Samples x ticks from `lead` to t, for pos_ <= t <= the last sample's
  // start (less than 2^32 ticks after `lead`).
  auto integral = [&](Ticks t) { return integral_at(before.data(), level.data(), std::uint32_t(t - lead)); };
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
    close_bins(before.data(), level.data(), lead, end, bin, bin_end, rem, at_pos);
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

void Opl2Synth::close_bins(const std::int32_t* before, const std::int32_t* level, Ticks lead, Ticks end,
                           std::int64_t& bin, Ticks& bin_end, std::int64_t& rem, std::int64_t& at) {
#if KOVA_AVX2_FORMS
  if (!vector_bins_ || bin_end > end) return;
  // The bins that end by `end`, as far as they lie side by side in the ring,
  // in fours.
  const std::int64_t slot = std::int64_t(std::uint64_t(bin) & std::uint64_t(kBins - 1));
  const std::size_t n = std::size_t(std::min(bin_containing(end, rate_) - bin, kBins - slot)) & ~std::size_t(3);
  const std::int32_t* bounds = n == 0 ? nullptr : bin_widths_.bounds(bin + 1, n);
  if (bounds == nullptr) return;
  // Bin `bin + k` ends at boundary(bin + 1 + k) = bin_end + bounds[k] - bounds[0].
  const auto from = std::int32_t(bin_end - lead - bounds[0]);
  at = close_bins_avx2(before, level, bounds, from, n, scale_, at, bins_.data() + slot);
  bin += std::int64_t(n);
  bin_end = lead + from + bounds[n];
  rem = bin_widths_.steps().remainder_at(bin + 1);
#else
  (void)before, (void)level, (void)lead, (void)end, (void)bin, (void)bin_end, (void)rem, (void)at;
#endif
}

bool Opl2Synth::work(Ticks horizon) {
  bool did = false;
  // Writes due before the next sample. Every write timed before the horizon
  // was queued before the horizon was raised past it, so it is visible here.
  // So are, ahead of their time, the writes next in line that change
  // nothing (a driver sets a note's level again as it was): taken now, they
  // leave the samples before them as they are, and do not cut the piece.
  std::uint64_t applied = applied_.load(std::memory_order_relaxed);
  const std::uint64_t pushed = pushed_.load(std::memory_order_acquire);
  while (applied < pushed) {
    const Event& e = queue_[applied % kQueue];
    if (samples_before(e.when) > made_ && !idle(e)) break;
    apply(e);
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
