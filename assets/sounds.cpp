#include "assets/sounds.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "assets/noise.h"
#include "assets/wav.h"

namespace kova::assets {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kNyquistGuard = 8500;  // partials above this would alias at 18181 Hz

double note_hz(int midi_note) { return 440.0 * std::pow(2.0, (midi_note - 69) / 12.0); }

// A struck metal bar or tube: inharmonic partials (the free-free bending
// modes, 1 : 2.76 : 5.40 : 8.93) that die away faster the higher they are,
// each doubled by a slightly detuned twin for the shimmer of a real bell.
void add_strike(std::vector<double>& out, double start_s, double hz, double amplitude, double decay_s) {
  static constexpr double kRatios[] = {1.0, 2.756, 5.404, 8.933};
  static constexpr double kLevels[] = {1.0, 0.45, 0.22, 0.10};
  const std::size_t first = sound_samples(start_s);
  for (int p = 0; p < 4; ++p) {
    double f = hz * kRatios[p];
    if (f > kNyquistGuard) break;
    double tau = decay_s / (1 + 1.6 * p);
    for (std::size_t i = first; i < out.size(); ++i) {
      double t = double(i - first) / kSoundRate;
      double env = std::exp(-t / tau) * std::min(1.0, t / 0.0015);
      double beat = std::sin(kTwoPi * f * t) + 0.35 * std::sin(kTwoPi * f * 1.0019 * t + 1.0);
      out[i] += amplitude * kLevels[p] * env * beat;
    }
  }
}

// Brings the last `seconds` down to silence, so that nothing clicks at the end.
void fade_out(std::vector<double>& s, double seconds) {
  std::size_t n = std::min(s.size(), sound_samples(seconds));
  for (std::size_t i = 0; i < n; ++i) s[s.size() - n + i] *= 1.0 - double(i + 1) / double(n);
}

// One brass voice: harmonics whose upper members grow with the loudness, as
// a real horn's do, and a gentle vibrato once the note has settled.
void add_brass(std::vector<double>& out, double start_s, double length_s, double hz, double level) {
  const std::size_t first = sound_samples(start_s);
  const std::size_t count = std::min(out.size() - first, sound_samples(length_s + 0.25));
  double phase = 0;
  for (std::size_t i = 0; i < count; ++i) {
    double t = double(i) / kSoundRate;
    double attack = 1 - std::exp(-t / 0.018);
    double release = t < length_s ? 1.0 : std::exp(-(t - length_s) / 0.06);
    double swell = t < length_s ? 0.85 + 0.15 * std::exp(-t / 0.15) : 1.0;
    double env = attack * release * swell;
    double vibrato = 1 + 0.004 * std::sin(kTwoPi * 5.5 * t) * std::min(1.0, t / 0.3);
    phase += kTwoPi * hz * vibrato / kSoundRate;
    double v = 0;
    for (int n = 1; n * hz < kNyquistGuard && n <= 12; ++n) {
      double bright = std::pow(env, 0.5 + 0.35 * n);  // louder is brighter
      v += std::sin(n * phase) * bright / n;
    }
    out[first + i] += level * env * v;
  }
}

// A plucked string after Karplus and Strong: a burst of noise circulating in
// a delay line one period long, softened a little on every pass.
void add_string(std::vector<double>& out, double start_s, double hz, double level, Rng& rng) {
  const std::size_t first = sound_samples(start_s);
  const auto period = std::size_t(std::lround(kSoundRate / hz));
  std::vector<double> line(period);
  double prev = 0;
  for (double& v : line) {
    // Slightly low-passed noise: a pick rather than a wire brush.
    double x = rng.signed_unit();
    v = prev = 0.6 * x + 0.4 * prev;
  }
  std::size_t pos = 0;
  for (std::size_t i = first; i < out.size(); ++i) {
    std::size_t next = (pos + 1) % period;
    double y = line[pos];
    out[i] += level * y;
    line[pos] = 0.4985 * (y + line[next]);
    pos = next;
  }
}

}  // namespace

std::vector<std::uint8_t> make_ding() {
  std::vector<double> s(sound_samples(0.95), 0.0);
  add_strike(s, 0.0, note_hz(88), 1.0, 0.32);   // E7
  add_strike(s, 0.0, note_hz(76), 0.35, 0.40);  // and the E below it, for body
  fade_out(s, 0.08);
  return encode_wav(s);
}

std::vector<std::uint8_t> make_chimes() {
  std::vector<double> s(sound_samples(1.7), 0.0);
  // A rising run through a major pentatonic, each chime a little softer.
  static constexpr int kNotes[] = {81, 84, 86, 88, 91, 93};  // A5 C6 D6 E6 G6 A6
  for (int i = 0; i < 6; ++i) add_strike(s, 0.085 * i, note_hz(kNotes[i]), 1.0 - 0.08 * i, 0.42);
  fade_out(s, 0.15);
  return encode_wav(s);
}

std::vector<std::uint8_t> make_tada() {
  std::vector<double> s(sound_samples(1.15), 0.0);
  // "Ta": a short G major; "da!": the C major a fourth above, held.
  for (int n : {55, 59, 62, 67}) add_brass(s, 0.0, 0.09, note_hz(n), 0.8);
  for (int n : {60, 64, 67, 72}) add_brass(s, 0.15, 0.72, note_hz(n), 1.0);
  fade_out(s, 0.05);
  return encode_wav(s);
}

std::vector<std::uint8_t> make_chord() {
  std::vector<double> s(sound_samples(1.45), 0.0);
  Rng rng(0x43484F52u);
  // An open C major strummed downwards, low string first.
  static constexpr int kStrings[] = {48, 52, 55, 60, 64};  // C3 E3 G3 C4 E4
  for (int i = 0; i < 5; ++i) add_string(s, 0.02 * i, note_hz(kStrings[i]), 1.0, rng);
  fade_out(s, 0.25);
  return encode_wav(s);
}

}  // namespace kova::assets
