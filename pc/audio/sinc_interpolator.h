#pragma once
// Band-limited interpolation of a sampled signal at any instant: a
// Kaiser-windowed sinc kernel held as a polyphase table, with linear
// interpolation between adjacent phases.
//
// Quality: 20 zero crossings of the sinc on each side of the instant,
// Kaiser window beta 8 (the kernel's stopband lies 80 dB down), 512 phases
// between two input samples. The cutoff is the lower of the two Nyquist
// frequencies (input, and the rate the signal is sampled at), so a signal
// brought down to a lower rate does not alias. Measured: flat within 0.01 dB
// up to 0.85 of the cutoff, -0.1 dB at 0.9 and about -1.2 dB at 0.95 of it;
// 40 dB down at 1.1 times the cutoff and 80 dB down from 1.2 times it. A
// 3 kHz tone in an 11025 Hz file taken at 11111 Hz correlates 0.99999 with
// the tone itself (8-bit codes of a half-scale tone).
//
// At an instant that falls exactly on an input sample, with the cutoff at the
// input's Nyquist frequency (sampling at the input's rate or faster), the
// kernel is 1 there and 0 at every other input sample, so the sample comes
// back exactly. The arithmetic is plain double precision in a fixed order:
// the same signal and instants give the same values to the bit.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kova {

class SincInterpolator {
 public:
  static constexpr int kZeroCrossings = 20;
  static constexpr int kPhases = 512;
  static constexpr double kBeta = 8.0;

  // For a signal sampled at `input_rate` and read `output_rate` times a
  // second (which sets the cutoff).
  SincInterpolator(double input_rate, double output_rate);
  // The same kernel, shared: the last few made are kept, since building one
  // takes some thousands of window and sinc evaluations per phase and a
  // signal is often taken at the same rates again (a recording set up anew
  // from the same file). Safe from any thread.
  static std::shared_ptr<const SincInterpolator> shared(double input_rate, double output_rate);

  // The signal's value at input position `index` + `fraction` (fraction in
  // [0, 1)); samples outside `samples` are silence (0).
  double at(const std::vector<float>& samples, std::int64_t index, double fraction) const;
  // Input samples the kernel reaches on each side of an instant.
  int reach() const { return half_taps_; }

 private:
  int half_taps_ = 0;          // taps run from 1 - half_taps_ to half_taps_ around the index
  std::vector<double> table_;  // (kPhases + 1) rows of 2 * half_taps_ weights
};

}  // namespace kova
