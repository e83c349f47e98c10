#pragma once
// What a rendered WAV holds, for the kova play tests: where the sound is,
// how long it lasts and at what pitch.
#include <cmath>
#include <cstdint>
#include <vector>

#include "pc/host/wav_file.h"
#include "support/frequency_analysis.h"

namespace kova::test {

struct Heard {
  double start = 0.0;    // seconds from the file's start to the first audible sample
  double seconds = 0.0;  // from there to the last audible sample
  double hz = 0.0;       // the strongest frequency of the sound's middle
  double peak = 0.0;     // the largest level, 0 to 1
};

inline Heard listen(const WavData& w, float threshold = 0.02f) {
  Heard h;
  std::size_t first = w.samples.size(), last = 0;
  for (std::size_t i = 0; i < w.samples.size(); ++i) {
    const float a = std::fabs(w.samples[i]);
    h.peak = std::max(h.peak, double(a));
    if (a < threshold) continue;
    first = std::min(first, i);
    last = i;
  }
  if (first >= w.samples.size()) return h;
  h.start = double(first) / w.rate;
  h.seconds = double(last - first + 1) / w.rate;
  std::vector<std::int16_t> middle;
  for (std::size_t i = first + (last - first) / 8; i < last - (last - first) / 8; ++i)
    middle.push_back(std::int16_t(std::lround(w.samples[i] * 32767.0f)));
  h.hz = dominant_frequency(middle, w.rate);
  return h;
}

// The rate the card plays a file of `rate` Hz at: 1000000 / (256 - time constant).
inline double card_rate(double rate) { return 1000000.0 / std::floor(1000000.0 / rate); }

}  // namespace kova::test
