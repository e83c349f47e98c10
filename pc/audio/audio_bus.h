#pragma once
/// @file
/// The audio bus: every sound source of the virtual PC (DSP, OPL2, speaker)
/// is a level that changes at points of virtual time and holds in between,
/// as a DAC's output does. The bus integrates each source's level over every
/// host sample period (a box filter, exact for 1-bit speaker edges as for
/// DAC steps), applies the source's gain (the mixer chip's levels), sums the
/// sources and hands 16-bit mono blocks to a sink.
///
/// Devices call `set_level` as they catch up; before the bus reads up to a
/// time it asks each source to catch up to it. A scheduler slot flushes every
/// 25 ms of virtual time (kFlushInterval) so sinks (WAV file, live audio) get
/// a steady stream. A flush renders up to 10 ms behind the present
/// (kFlushLag, or what set_flush_lag says), so that a source made on another
/// thread (the OPL2's) has usually finished that stretch and is waited for
/// only when it has not.
///
/// Sources may be shaped after integration by a stage: a one-pole high-pass
/// (a DC blocker) and a two-pole low-pass. A stage of its own shapes one
/// source, as a loudspeaker shapes what drives it (set_filter); a shared
/// stage shapes the sum of the sources that feed it, as the coupling
/// capacitor at a sound card's output shapes everything the card sounds
/// (add_stage, set_stage). Stages are linear and run in a fixed order, sample
/// after sample, so the output depends on the levels and their times alone,
/// never on how the rendering was split into calls.
#include <cstdint>
#include <string>
#include <vector>

#include "pc/audio/bin_walk.h"
#include "pc/machine/clock.h"

namespace kova {

class Scheduler;

/// What takes the PC's sound: a WAV file (WavWriter), live audio, a test.
class AudioSink {
 public:
  virtual ~AudioSink() = default;
  /// The next `count` 16-bit samples at the bus's host rate, in order.
  virtual void write(const std::int16_t* samples, std::size_t count) = 0;
};

/// Keeps everything in memory (tests, analysis).
class MemoryAudioSink : public AudioSink {
 public:
  /// Appends the samples.
  void write(const std::int16_t* samples, std::size_t count) override {
    samples_.insert(samples_.end(), samples, samples + count);
  }
  /// Every sample written so far.
  const std::vector<std::int16_t>& samples() const { return samples_; }

 private:
  std::vector<std::int16_t> samples_;
};

/// A source that integrates itself into host-rate bins of its own (as a
/// device synthesizing on another thread does); the bus adds its finished
/// bins into the mix when it renders, after every level-driven source.
class BinSource {
 public:
  virtual ~BinSource() = default;
  /// Adds the source's bins [first, first + count) (level x ticks, gain
  /// applied) into `acc`; `until` (at or after their end) is the render time.
  virtual void add_bins(Ticks until, std::int64_t first, std::size_t count, double* acc) = 0;
  /// The source's gain becomes `gain` from `when` on.
  virtual void set_gain_at(Ticks when, float gain) = 0;
};

/// The PC's audio bus (Machine::audio()): it mixes every sound source into
/// one 16-bit mono stream at the host rate and hands it to its sink, as
/// virtual time passes. A program that records the PC sets a sink, runs, and
/// calls render_until() with the present time before it closes the sink:
/// the bus hands samples over in steps of kFlushInterval, a little behind the
/// present, so the last ones come only then.
class AudioBus {
 public:
  /// Brings a device's output up to virtual time `until`.
  using CatchUp = void (*)(void* context, Ticks until);
  /// Host samples a second unless the bus was made with another rate.
  static constexpr int kDefaultRate = 44100;
  /// How often, in virtual time, the bus renders and hands samples to its sink.
  static constexpr Ticks kFlushInterval = kTicksPerSecond / 40;
  /// How far behind the present a periodic flush renders: a source made on
  /// another thread is then done by the time it is asked for, instead of
  /// being waited for at every flush. An explicit render_until renders all.
  static constexpr Ticks kFlushLag = kTicksPerSecond / 100;
  /// A lag for a render that runs far faster than real time (to a file):
  /// there 10 ms of virtual time pass in tens of microseconds, less than it
  /// may take a busy host to give another thread a processor, and a longer
  /// lag lets that thread work in longer stretches and come late without
  /// being waited for. Live sound keeps the short lag, which it hears as latency.
  static constexpr Ticks kRenderFlushLag = kTicksPerSecond / 4;
  /// The corner of a sound card's AC-coupled output: the capacitor between
  /// the card's output amplifier and the jack, with the load behind it, makes
  /// a first-order high-pass. 2 Hz passes 20 Hz within 0.05 dB and lets a
  /// held offset (an FM waveform's average, say) fall to 1/e in 80 ms.
  static constexpr double kCardCouplingHz = 2.0;

  /// A bus with no source yet, rendering at `host_rate` samples a second,
  /// whose flushes are events of `scheduler`.
  explicit AudioBus(Scheduler& scheduler, int host_rate = kDefaultRate);

  /// A source; `catch_up` (may be null) brings the device's output up to a time.
  int add_source(std::string name, CatchUp catch_up, void* context);
  /// A source with bins of its own; set_level does not apply to
  /// it, and its gain changes go to it.
  int add_bin_source(std::string name, BinSource* source);
  /// The source's output becomes `level` (full scale is +-1.0) at `when`;
  /// times must not go backwards for one source.
  void set_level(int source, Ticks when, float level) {
    Source& s = sources_[std::size_t(source)];
    if (when > s.walk.last) integrate(s, when);
    s.walk.level = level;
  }
  /// Linear gain of one source (mixer chip voice/FM level), and of the sum.
  void set_gain(int source, float gain);
  /// The same from `when` on: the source is caught up and integrated to
  /// `when` first, so what it played before keeps the old gain.
  void set_gain_at(int source, Ticks when, float gain);
  /// The linear gain of one source.
  float gain(int source) const { return sources_[std::size_t(source)].gain; }
  /// The linear gain of the sum of all sources.
  void set_master_gain(float gain) { master_gain_ = gain; }
  /// Filters one source's integrated samples: a one-pole high-pass at
  /// `highpass_hz` and a two-pole (Butterworth) low-pass at `lowpass_hz`;
  /// 0 leaves a filter out (both 0: the source goes straight to the mix).
  void set_filter(int source, double highpass_hz, double lowpass_hz);
  /// A stage that shapes the sum of the sources routed to it (each at its
  /// own gain), with the same filters; the shaped sum joins the mix.
  int add_stage(std::string name, double highpass_hz, double lowpass_hz);
  /// Routes a source through a stage (-1: straight to the mix); done before
  /// the source sounds.
  void set_stage(int source, int stage);
  /// The linear gain of the sum of all sources.
  float master_gain() const { return master_gain_; }

  /// Where the rendered samples go from now on; null (the default) drops them.
  /// The samples of the time before a sink was set are not kept: render up
  /// to the present first to start a file at that moment.
  void set_sink(AudioSink* sink) { sink_ = sink; }
  /// Host samples a second.
  int host_rate() const { return rate_; }
  /// How far behind the present a periodic flush renders from now on
  /// (kFlushLag unless set); the samples are the same whatever it is.
  void set_flush_lag(Ticks lag) { flush_lag_ = lag; }
  /// How far behind the present a periodic flush renders.
  Ticks flush_lag() const { return flush_lag_; }
  /// Emits every host sample that ends at or before `until`.
  void render_until(Ticks until);
  /// Host samples emitted so far.
  std::int64_t samples_emitted() const { return first_bin_; }
  /// Where host sample `n` begins in virtual time.
  Ticks sample_start(std::int64_t n) const { return boundary(n); }
  /// The host sample that virtual time `t` falls in.
  std::int64_t sample_at(Ticks t) const { return bin_of(t); }

 private:
  // A one-pole high-pass and a two-pole low-pass, each optional.
  struct Filter {
    bool hp_on = false, lp_on = false;
    double hp_g = 0.0, hp_p = 0.0, hp_x1 = 0.0, hp_y1 = 0.0;       // high-pass: y = g (x - x1) + p y1
    double lp_b0 = 0, lp_b1 = 0, lp_b2 = 0, lp_a1 = 0, lp_a2 = 0;  // low-pass biquad
    double lp_z1 = 0.0, lp_z2 = 0.0;
    bool on() const { return hp_on || lp_on; }
    bool at_rest() const { return hp_x1 == 0.0 && hp_y1 == 0.0 && lp_z1 == 0.0 && lp_z2 == 0.0; }
    void configure(double highpass_hz, double lowpass_hz, int rate);
    double shape(double x);
    // Shapes `n` bins of level x ticks (`in`, of `widths` ticks each) and
    // adds them into `out`; `in` is left holding the levels.
    void add_shaped(double* in, const double* widths, double* out, std::size_t n);
  };
  // Integrated samples of the sources routed here, shaped at render time.
  struct Stage {
    std::string name;
    Filter filter;
    std::vector<double> acc;
    bool dirty = false;  // acc may hold something other than zeros
  };
  struct Source {
    std::string name;
    CatchUp catch_up = nullptr;
    void* context = nullptr;
    BinSource* bins = nullptr;  ///< integrates itself
    float gain = 1.0f;
    BinWalk walk;
    int stage = -1;      ///< where its samples go; -1: straight to the mix
    int own_stage = -1;  ///< the stage set_filter made for it alone
  };
  std::vector<double>& bins_of(Source& s);
  void shape_stages(std::int64_t count, const double* widths);
  static void on_flush(void* self, Ticks when);
  Ticks boundary(std::int64_t bin) const { return bin_boundary(bin, rate_); }
  std::int64_t bin_of(Ticks t) const;
  void integrate(Source& s, Ticks until);

  Scheduler& scheduler_;
  int rate_;
  BinWidths bin_widths_;
  std::vector<Source> sources_;
  std::vector<Stage> stages_;
  std::int64_t first_bin_ = 0;  // host sample index of acc_[0]
  std::vector<double> acc_;     // level x ticks per host sample, summed over sources
  std::vector<std::int16_t> out_;
  std::vector<double> widths_;  // ticks of each host sample being rendered, where BinWidths keeps none
  float master_gain_ = 1.0f;
  AudioSink* sink_ = nullptr;
  Ticks flush_lag_ = kFlushLag;
  int slot_ = -1;
};

}  // namespace kova
