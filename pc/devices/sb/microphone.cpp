#include "pc/devices/sb/microphone.h"

#include <cmath>
#include <stdexcept>

#include "pc/audio/sinc_interpolator.h"
#include "pc/host/wav_file.h"

namespace kova {

Microphone::Microphone(const WavData& wav) : rate_(wav.rate) {
  const std::size_t width = std::size_t(wav.bits / 8);
  const std::size_t frame = std::size_t(wav.channels) * width;
  if (frame == 0 || wav.rate <= 0) return;
  if (wav.rate > kMaxRate)
    throw std::runtime_error("the microphone takes WAV files of up to " + std::to_string(kMaxRate) + " Hz, not " +
                             std::to_string(wav.rate) + " Hz");
  levels_.reserve(wav.raw.size() / frame);
  for (std::size_t i = 0; i + frame <= wav.raw.size(); i += frame) {
    levels_.push_back(width == 1
                          ? float(int(wav.raw[i]) - 128) / 128.0f
                          : float(std::int16_t(std::uint16_t(wav.raw[i] | (wav.raw[i + 1] << 8)))) / 32768.0f);
  }
}

Microphone Microphone::from_file(const std::string& path) { return Microphone(read_wav_file(path)); }

std::uint8_t Microphone::sample_at(Ticks ticks, std::int64_t offset_us, std::uint32_t period_us) {
  if (levels_.empty() || period_us == 0) return 0x80;
  if (!kernel_ || kernel_period_us_ != period_us) {
    kernel_ = SincInterpolator::shared(double(rate_), 1e6 / double(period_us));
    kernel_period_us_ = period_us;
  }
  // position = (seconds since the start) x rate = numerator / denominator,
  // f being crystal ticks per second; split into a whole index (rounded
  // down) and a fraction.
  using Wide = __int128;
  const Wide numerator = (Wide(ticks - start_) * 1'000'000 + Wide(offset_us) * kTicksPerSecond) * rate_;
  const Wide denominator = Wide(kTicksPerSecond) * 1'000'000;
  Wide index = numerator / denominator;
  Wide rest = numerator % denominator;
  if (rest < 0) {
    --index;
    rest += denominator;
  }
  const Wide reach = kernel_->reach();
  if (index + reach < 0 || index - reach >= Wide(levels_.size())) return 0x80;
  const double v = kernel_->at(levels_, std::int64_t(index), double(rest) / double(denominator));
  // The nearest 8-bit code, clipped as the ADC's range clips.
  const double code = std::floor(v * 128.0 + 128.5);
  return std::uint8_t(code < 0.0 ? 0.0 : code > 255.0 ? 255.0 : code);
}

}  // namespace kova
