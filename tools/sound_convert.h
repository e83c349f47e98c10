#pragma once
// The signal steps of making a sound 8-bit mono for the driver: resampling
// (band-limited by a windowed sinc, so that what the new rate cannot hold
// is filtered away instead of folding back as noise), and quantising to
// unsigned 8-bit with triangular dither (so that quiet passages keep their
// shape instead of turning into distortion). Both are deterministic: the
// dither's noise comes from a fixed sequence.
#include <cstdint>
#include <vector>

namespace kova::tools {

// `in` at `from_hz` resampled to `to_hz`; the band above 45 % of the lower
// rate is removed.
std::vector<float> resample(const std::vector<float>& in, double from_hz, double to_hz);

// Samples of -1.0 to +1.0 as unsigned 8-bit (128 silence), dithered.
std::vector<std::uint8_t> to_unsigned8(const std::vector<float>& samples);

// The canonical 44-byte RIFF WAVE image of 8-bit mono samples.
std::vector<std::uint8_t> wav_8bit_mono(std::uint32_t rate, const std::vector<std::uint8_t>& samples);

}  // namespace kova::tools
