#include "pc/audio/audio_bus.h"

#include <algorithm>
#include <cmath>

#include "pc/audio/bin_levels.h"
#include "pc/machine/scheduler.h"

namespace kova {

AudioBus::AudioBus(Scheduler& scheduler, int host_rate)
    : scheduler_(scheduler), rate_(host_rate), bin_widths_(host_rate) {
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

void AudioBus::Filter::configure(double highpass_hz, double lowpass_hz, int rate) {
  hp_on = highpass_hz > 0.0;
  lp_on = lowpass_hz > 0.0 && lowpass_hz < 0.5 * rate;
  const double pi = 3.14159265358979323846;
  if (hp_on) {
    // Bilinear-transform RC high-pass: pole p = (1 - k) / (1 + k) with
    // k = tan(pi fc / rate), gain (1 + p) / 2, so that it passes the upper
    // band at exactly unity instead of a hair below.
    const double k = std::tan(pi * highpass_hz / rate);
    hp_p = (1.0 - k) / (1.0 + k);
    hp_g = 0.5 * (1.0 + hp_p);
  }
  if (lp_on) {
    // Bilinear-transform Butterworth low-pass (Q = 1/sqrt 2).
    double w = 2.0 * pi * lowpass_hz / rate;
    double alpha = std::sin(w) / (2.0 * std::sqrt(0.5));
    double cw = std::cos(w);
    double a0 = 1.0 + alpha;
    lp_b0 = (1.0 - cw) / 2.0 / a0;
    lp_b1 = (1.0 - cw) / a0;
    lp_b2 = lp_b0;
    lp_a1 = -2.0 * cw / a0;
    lp_a2 = (1.0 - alpha) / a0;
  }
}

double AudioBus::Filter::shape(double x) {
  if (hp_on) {
    double y = hp_g * (x - hp_x1) + hp_p * hp_y1;
    hp_x1 = x;
    if (std::fabs(y) < 1e-30) y = 0.0;  // no denormals in the decay tail
    hp_y1 = y;
    x = y;
  }
  if (lp_on) {
    // Transposed direct form II.
    double y = lp_b0 * x + lp_z1;
    lp_z1 = lp_b1 * x - lp_a1 * y + lp_z2;
    lp_z2 = lp_b2 * x - lp_a2 * y;
    if (std::fabs(lp_z1) < 1e-30) lp_z1 = 0.0;
    if (std::fabs(lp_z2) < 1e-30) lp_z2 = 0.0;
    x = y;
  }
  return x;
}

void AudioBus::Filter::add_shaped(double* in, const double* widths, double* out, std::size_t n) {
  // The levels first, a block at a time: the divisions, independent of each
  // other, then overlap, where inside the recurrence each would wait its turn.
  bin_levels::divide(in, widths, n);
  if (hp_on && !lp_on) {
    // The high-pass alone (a card's coupling, on every sample the card
    // sounds), with its state in registers.
    // y[i] = u[i] + p y[i-1] with u[i] = g (x[i] - x[i-1]), taken two
    // samples at a time (y[i+1] = u[i+1] + p u[i] + p^2 y[i-1]), which halves
    // the chain of dependent multiply-adds that bounds the loop's speed.
    const double g = hp_g, p = hp_p, p2 = hp_p * hp_p;
    double x1 = hp_x1, y1 = hp_y1;
    std::size_t i = 0;
    for (; i + 1 < n; i += 2) {
      const double xa = in[i], xb = in[i + 1];
      const double ua = g * (xa - x1), ub = g * (xb - xa);
      const double ya = ua + p * y1;
      const double yb = (ub + p * ua) + p2 * y1;
      out[i] += ya * widths[i];
      out[i + 1] += yb * widths[i + 1];
      x1 = xb;
      y1 = yb;
    }
    if (i < n) {
      const double x = in[i];
      y1 = g * (x - x1) + p * y1;
      x1 = x;
      out[i] += y1 * widths[i];
    }
    // No denormals in the decay tail: one block cannot take a value above
    // this bound down into them.
    if (std::fabs(y1) < 1e-30) y1 = 0.0;
    hp_x1 = x1;
    hp_y1 = y1;
    return;
  }
  for (std::size_t i = 0; i < n; ++i) out[i] += shape(in[i]) * widths[i];
}

int AudioBus::add_stage(std::string name, double highpass_hz, double lowpass_hz) {
  Stage st;
  st.name = std::move(name);
  st.filter.configure(highpass_hz, lowpass_hz, rate_);
  stages_.push_back(std::move(st));
  return int(stages_.size() - 1);
}

void AudioBus::set_stage(int source, int stage) { sources_[std::size_t(source)].stage = stage; }

void AudioBus::set_filter(int source, double highpass_hz, double lowpass_hz) {
  Source& s = sources_[std::size_t(source)];
  if (s.own_stage < 0) s.own_stage = add_stage(s.name, 0.0, 0.0);
  Stage& own = stages_[std::size_t(s.own_stage)];
  own.filter.configure(highpass_hz, lowpass_hz, rate_);
  s.stage = own.filter.on() ? s.own_stage : -1;
}

std::vector<double>& AudioBus::bins_of(Source& s) {
  if (s.stage < 0) return acc_;
  Stage& st = stages_[std::size_t(s.stage)];
  st.dirty = true;
  return st.acc;
}

void AudioBus::integrate(Source& s, Ticks until) {
  if (double(s.walk.level) * double(s.gain) == 0.0) {  // silence adds nothing
    s.walk.last = until;
    return;
  }
  std::vector<double>& acc = bins_of(s);
  if (boundary(first_bin_ + std::int64_t(acc.size())) <= until)  // the bins end before `until`
    acc.resize(std::size_t(bin_of(until) - first_bin_ + 1), 0.0);
  hold_level(s.walk, rate_, double(s.gain), {acc.data(), first_bin_, ~std::uint64_t(0)}, until);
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
  const double* widths = bin_widths_.run(first_bin_, std::size_t(count), widths_);
  for (Source& s : sources_) {
    if (!s.bins) continue;
    std::vector<double>& acc = bins_of(s);
    if (acc.size() < std::size_t(count)) acc.resize(std::size_t(count), 0.0);
    s.bins->add_bins(until, first_bin_, std::size_t(count), acc.data());
  }
  shape_stages(count, widths);
  out_.resize(std::size_t(count));
  bin_levels::to_pcm(acc_.data(), widths, double(master_gain_), out_.data(), out_.size());
  acc_.erase(acc_.begin(), acc_.begin() + count);
  first_bin_ = end_bin;
  if (sink_) sink_->write(out_.data(), out_.size());
}

// Shapes each stage's first `count` bins (of `widths` ticks) and adds them into the mix.
void AudioBus::shape_stages(std::int64_t count, const double* widths) {
  for (Stage& st : stages_) {
    if (st.acc.size() < std::size_t(count)) st.acc.resize(std::size_t(count), 0.0);
    // A silent stage whose filters have settled adds exactly nothing.
    if (st.dirty || !st.filter.at_rest())
      st.filter.add_shaped(st.acc.data(), widths, acc_.data(), std::size_t(count));
    st.acc.erase(st.acc.begin(), st.acc.begin() + count);
    st.dirty = std::any_of(st.acc.begin(), st.acc.end(), [](double v) { return v != 0.0; });
  }
}

void AudioBus::on_flush(void* self, Ticks when) {
  auto* bus = static_cast<AudioBus*>(self);
  bus->render_until(when - bus->flush_lag_);
  bus->scheduler_.schedule(bus->slot_, when + kFlushInterval);
}

}  // namespace kova
