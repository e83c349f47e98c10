#pragma once
// The OPL2's sound, made apart from the machine: the core with the register
// writes queued for it, integrated into host-rate bins of its own.
//
// The machine queues each register write (and each change of the FM gain)
// with its virtual time and says how far virtual time has come (the
// horizon); it never waits for the sound. Whoever runs the synthesis (a
// thread of its own, or the machine itself in inline mode) makes the chip's
// samples up to the horizon, applying each write before the first sample
// that begins at or after its time, and integrates them into the bins. A
// write at virtual time t acts from the chip's next sample on, so every
// sample that begins before the horizon is final. (A write that changes
// nothing, such as a register written with what it holds, is applied as soon
// as it is next in line: no sample can tell, and the chip's work is not cut
// at it.)
//
// Each bin sums sample x ticks in integers (exact, so it does not matter
// where the synthesis happened to stop) and is scaled by the gain once, when
// it is closed; a gain change inside a bin closes the part before it. The
// bins are the same to the bit however far ahead or behind the synthesis ran.
//
// One producer (the machine) and one consumer (the synthesis): the queue
// and the bin ring hand over through acquire/release counters.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/audio/bin_walk.h"
#include "pc/devices/opl2/opl2_chip.h"
#include "pc/machine/clock.h"

namespace kova {

class Opl2Synth {
 public:
  Opl2Synth(Ticks origin, int host_rate, std::int64_t first_bin);

  // --- the machine's side
  // Queues a register write (or, with reg = kGainChange, a gain) at `when`;
  // false if the queue is full (run the synthesis up to `when`, then retry).
  bool push(Ticks when, int reg, std::uint8_t value, float gain = 0.0f);
  static constexpr int kGainChange = -1;
  // Bins before this one are final.
  std::int64_t bins_done() const { return bins_done_.load(std::memory_order_acquire); }
  // Adds bins [first, first + count) into `acc` and frees their room; every
  // one of them must be done.
  void take_bins(std::int64_t first, std::size_t count, double* acc);
  // Every write queued before `horizon` applied and every sample before it made.
  bool caught_up(Ticks horizon) const;
  // Where the samples made so far end: the synthesis is this far along.
  Ticks made_until() const { return origin_ + made_shared_.load(std::memory_order_acquire) * kOplSampleTicks; }

  // --- the synthesis side
  // Applies due writes and makes one piece of samples below `horizon`
  // (never lowered, never past the machine's present). False if there was
  // nothing to do until the horizon moves or bins are taken.
  bool work(Ticks horizon);
  opl2::Chip& chip() { return chip_; }  // the synthesis side's, or anyone's once caught up

  // Sums samples and closes bins one by one only, as the plain form does
  // (for tests: the vector form must give the same bins).
  void use_plain_bins() { vector_bins_ = vector_sums_ = false; }
  // Applies every write at its own time, those that change nothing as well
  // (for tests: taking those early must give the same bins).
  void apply_idle_writes_on_time() { early_idle_writes_ = false; }

  std::int64_t samples_before(Ticks t) const {
    Ticks since = t - origin_;
    return since <= 0 ? 0 : (since + kOplSampleTicks - 1) / kOplSampleTicks;
  }

 private:
  struct Event {
    Ticks when;
    int reg;
    std::uint8_t value;
    float gain;
  };
  static constexpr std::size_t kQueue = 4096;     // writes
  static constexpr std::int64_t kBins = 1 << 15;  // host samples: 0.74 s at 44.1 kHz
  static constexpr std::int64_t kPiece = 256;     // samples made between two looks at the queue
  void apply(const Event& e);
  // A chip write that changes nothing where it stands in the queue.
  bool idle(const Event& e) const;
  // Steps on to the next bin: its number, where it ends, and the remainder
  // of that end's division.
  void next_bin(std::int64_t& bin, Ticks& bin_end, std::int64_t& rem) const {
    ++bin;
    bin_end += bin_widths_.steps().next(rem);
  }
  // Integrates the held sample up to `until`, closing every bin that ends by then.
  void hold(Ticks until);
  // hold() to each of `count` samples in buffer_ from `first` (from
  // buffer_[1]), each then sounding.
  void integrate(Ticks first, std::size_t count);
  // Where the processor has AVX2, the bins' periods are kept and the bins
  // are narrow enough (host rates from about 25 kHz on): closes the bins of
  // a piece from `bin` on that end by `end` four at a time, as integrate's
  // plain loop would, stepping the loop's state on past them.
  void close_bins(const std::int32_t* before, const std::int32_t* level, Ticks lead, Ticks end, std::int64_t& bin,
                  Ticks& bin_end, std::int64_t& rem, std::int64_t& at);

  opl2::Chip chip_;
  const Ticks origin_;
  const int rate_;
  std::vector<double> bins_;  // ring of kBins
  // The synthesis side's: the bin being filled, and where it ends.
  const BinWidths bin_widths_;  // and the step from one bin boundary to the next
  bool vector_bins_;
  bool vector_sums_;  // integrate's prefix sums eight samples at a time (AVX2)
  bool early_idle_writes_ = true;
  std::int64_t bin_ = 0, rem_ = 0;  // rem_: remainder of bin_end_ = floor((bin_ + 1) f / rate)
  Ticks bin_end_ = 0;
  Ticks pos_ = 0;                 // integrated up to here
  std::int32_t held_ = 0;         // the sample sounding at pos_
  std::int64_t acc_ = 0;          // sample x ticks in the bin since the last gain change
  double partial_ = 0.0;          // what the bin had before that change, scaled
  double scale_ = 1.0 / 32768.0;  // gain / full scale
  std::int64_t made_ = 0;
  std::array<std::int16_t, std::size_t(kPiece) + 1> buffer_{};  // [0]: the sample held before them
  std::array<Event, kQueue> queue_{};
  // Counters: queue written / read, bins done / taken, samples made.
  alignas(64) std::atomic<std::uint64_t> pushed_{0};
  alignas(64) std::atomic<std::uint64_t> applied_{0};
  std::atomic<std::int64_t> made_shared_{0};
  std::atomic<std::int64_t> bins_done_{0};
  alignas(64) std::atomic<std::int64_t> bins_taken_{0};
};

}  // namespace kova
