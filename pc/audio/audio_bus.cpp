#include "pc/audio/audio_bus.h"

#include <algorithm>
#include <cmath>

#include "pc/machine/scheduler.h"

namespace kova {

namespace {
// std::lround for a value already clamped to the 16-bit range, without the
// library call: the fraction v - trunc(v) is exact in double arithmetic, so
// halves round away from zero exactly as lround does.
inline std::int16_t round_half_away(double v) {
  const int whole = int(v);
  const double fraction = v - double(whole);
  return std::int16_t(whole + (fraction >= 0.5) - (fraction <= -0.5));
}
}  // namespace

AudioBus::AudioBus(Scheduler& scheduler, int host_rate) : scheduler_(scheduler), rate_(host_rate) {
  slot_ = scheduler_.add(&AudioBus::on_flush, this);
  scheduler_.schedule(slot_, scheduler_.now() + kFlushInterval);
}

int AudioBus::add_source(std::string name, CatchUp catch_up, void* context) {
  Source s;
  s.name = std::move(name);
  s.catch_up = catch_up;
  s.context = context;
  s.walk.last = std::max(scheduler_.now(), boundary(first_bin_));
  sources_.push_back(std::move(s));
  return int(sources_.size() - 1);
}

int AudioBus::add_bin_source(std::string name, BinSource* source) {
  int id = add_source(std::move(name), nullptr, nullptr);
  sources_.back().bins = source;
  return id;
}

void AudioBus::set_gain(int source, float gain) {
  Source& s = sources_[std::size_t(source)];
  if (s.bins) s.bins->set_gain_at(scheduler_.now(), gain);
  s.gain = gain;
}

std::int64_t AudioBus::bin_of(Ticks t) const { return bin_containing(t, rate_); }

void AudioBus::set_filter(int source, double highpass_hz, double lowpass_hz) {
  Source& s = sources_[std::size_t(source)];
  s.filtered = highpass_hz > 0.0 || lowpass_hz > 0.0;
  s.hp_on = highpass_hz > 0.0;
  s.lp_on = lowpass_hz > 0.0 && lowpass_hz < 0.5 * rate_;
  const double pi = 3.14159265358979323846;
  if (s.hp_on) {
    // RC high-pass sampled at the host rate: a = RC / (RC + dt).
    double rc = 1.0 / (2.0 * pi * highpass_hz);
    s.hp_a = rc / (rc + 1.0 / rate_);
  }
  if (s.lp_on) {
    // Bilinear-transform Butterworth low-pass (Q = 1/sqrt 2).
    double w = 2.0 * pi * lowpass_hz / rate_;
    double alpha = std::sin(w) / (2.0 * std::sqrt(0.5));
    double cw = std::cos(w);
    double a0 = 1.0 + alpha;
    s.lp_b0 = (1.0 - cw) / 2.0 / a0;
    s.lp_b1 = (1.0 - cw) / a0;
    s.lp_b2 = s.lp_b0;
    s.lp_a1 = -2.0 * cw / a0;
    s.lp_a2 = (1.0 - alpha) / a0;
  }
}

double AudioBus::shape(Source& s, double x) {
  if (s.hp_on) {
    double y = s.hp_a * (s.hp_y1 + x - s.hp_x1);
    s.hp_x1 = x;
    if (std::fabs(y) < 1e-30) y = 0.0;  // no denormals in the decay tail
    s.hp_y1 = y;
    x = y;
  }
  if (s.lp_on) {
    // Transposed direct form II.
    double y = s.lp_b0 * x + s.lp_z1;
    s.lp_z1 = s.lp_b1 * x - s.lp_a1 * y + s.lp_z2;
    s.lp_z2 = s.lp_b2 * x - s.lp_a2 * y;
    if (std::fabs(s.lp_z1) < 1e-30) s.lp_z1 = 0.0;
    if (std::fabs(s.lp_z2) < 1e-30) s.lp_z2 = 0.0;
    x = y;
  }
  return x;
}

void AudioBus::integrate(Source& s, Ticks until) {
  if (double(s.walk.level) * double(s.gain) == 0.0) {  // silence adds nothing
    s.walk.last = until;
    return;
  }
  std::vector<double>& acc = s.filtered ? s.acc : acc_;
  if (boundary(first_bin_ + std::int64_t(acc.size())) <= until)  // the bins end before `until`
    acc.resize(std::size_t(bin_of(until) - first_bin_ + 1), 0.0);
  if (hold_level(s.walk, rate_, double(s.gain), {acc.data(), first_bin_, ~std::uint64_t(0)}, until) && s.filtered)
    s.dirty = true;
}

void AudioBus::set_gain_at(int source, Ticks when, float gain) {
  Source& s = sources_[std::size_t(source)];
  if (s.bins) s.bins->set_gain_at(when, gain);
  if (s.catch_up) s.catch_up(s.context, when);
  if (when > s.walk.last) integrate(s, when);
  s.gain = gain;
}

void AudioBus::render_until(Ticks until) {
  for (Source& s : sources_) {
    if (s.catch_up) s.catch_up(s.context, until);
    if (until > s.walk.last) integrate(s, until);
  }
  std::int64_t end_bin = bin_of(until);  // bins before this one are complete
  std::int64_t count = end_bin - first_bin_;
  if (count <= 0) return;
  if (acc_.size() < std::size_t(count)) acc_.resize(std::size_t(count), 0.0);
  // Widths of the bins, stepping boundary(bin) = floor(bin * f / rate) on by
  // its quotient and remainder.
  widths_.resize(std::size_t(count));
  {
    const std::int64_t step = kTicksPerSecond / rate_, extra = kTicksPerSecond % rate_;
    std::int64_t rem = (first_bin_ * kTicksPerSecond) % rate_;
    for (std::int64_t i = 0; i < count; ++i) {
      std::int64_t w = step;
      rem += extra;
      if (rem >= rate_) {
        rem -= rate_;
        ++w;
      }
      widths_[std::size_t(i)] = double(w);
    }
  }
  for (Source& s : sources_) {
    if (!s.bins) continue;
    std::vector<double>& acc = s.filtered ? s.acc : acc_;
    if (acc.size() < std::size_t(count)) acc.resize(std::size_t(count), 0.0);
    s.bins->add_bins(until, first_bin_, std::size_t(count), acc.data());
    if (s.filtered) s.dirty = true;
  }
  for (Source& s : sources_) {
    if (!s.filtered) continue;
    if (s.acc.size() < std::size_t(count)) s.acc.resize(std::size_t(count), 0.0);
    bool at_rest = !s.dirty && s.hp_x1 == 0.0 && s.hp_y1 == 0.0 && s.lp_z1 == 0.0 && s.lp_z2 == 0.0;
    if (!at_rest) {  // a silent source whose filters have settled adds exactly nothing
      for (std::int64_t i = 0; i < count; ++i) {
        double width = widths_[std::size_t(i)];
        acc_[std::size_t(i)] += shape(s, s.acc[std::size_t(i)] / width) * width;
      }
    }
    s.acc.erase(s.acc.begin(), s.acc.begin() + count);
    s.dirty = std::any_of(s.acc.begin(), s.acc.end(), [](double v) { return v != 0.0; });
  }
  out_.resize(std::size_t(count));
  for (std::int64_t i = 0; i < count; ++i) {
    double v = acc_[std::size_t(i)] / widths_[std::size_t(i)] * master_gain_ * 32767.0;
    v = std::clamp(v, -32768.0, 32767.0);
    out_[std::size_t(i)] = round_half_away(v);
  }
  acc_.erase(acc_.begin(), acc_.begin() + count);
  first_bin_ = end_bin;
  if (sink_) sink_->write(out_.data(), out_.size());
}

void AudioBus::on_flush(void* self, Ticks when) {
  auto* bus = static_cast<AudioBus*>(self);
  bus->render_until(when - kFlushLag);
  bus->scheduler_.schedule(bus->slot_, when + kFlushInterval);
}

}  // namespace kova
