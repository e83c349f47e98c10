#pragma once
// What the Sound Blaster's ADC hears: silence, or a host WAV file played as
// the microphone signal, from virtual time 0 on (the power-on of the PC) or
// from a start time set later (a tape started when the recording starts).
//
// The file's samples stand for the band-limited signal they were taken
// from: at each of its own sampling instants the DSP takes that signal's
// exact value there (windowed-sinc interpolation, pc/audio/sinc_interpolator.h,
// band-limited to the lower of the file's and the DSP's Nyquist frequency),
// rounded to the nearest 8-bit code. An instant that falls on one of the
// file's samples, at the file's own rate or faster, takes that sample as it
// is, so a recording at the file's rate that starts with the file gets the
// file's samples one after another.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/machine/clock.h"

namespace kova {

struct WavData;
class SincInterpolator;

class Microphone {
 public:
  // The highest file rate it takes (the interpolation kernel grows with the
  // ratio of the file's rate to the DSP's).
  static constexpr int kMaxRate = 192000;

  Microphone() = default;
  // The first channel of an 8- or 16-bit PCM WAV; throws std::runtime_error
  // for a rate above kMaxRate.
  explicit Microphone(const WavData& wav);
  // Reads a host WAV file; throws std::runtime_error with a clear message.
  static Microphone from_file(const std::string& path);

  // The virtual time at which the file's first sample sounds (0: power-on).
  void set_start(Ticks start) { start_ = start; }
  Ticks start() const { return start_; }

  // The 8-bit sample the ADC takes at the exact time `ticks` + `offset_us`
  // (a microsecond offset kept apart so that a sample clock stepping in
  // whole microseconds loses nothing to tick rounding), sampling once every
  // `period_us` microseconds; 0x80 outside the signal.
  std::uint8_t sample_at(Ticks ticks, std::int64_t offset_us, std::uint32_t period_us);

  bool silent() const { return levels_.empty(); }
  int rate() const { return rate_; }
  // The file's samples, full scale +-1.
  const std::vector<float>& levels() const { return levels_; }

 private:
  std::vector<float> levels_;
  int rate_ = 0;
  Ticks start_ = 0;
  // The kernel for the sampling period it was made for.
  std::shared_ptr<const SincInterpolator> kernel_;
  std::uint32_t kernel_period_us_ = 0;
};

}  // namespace kova
