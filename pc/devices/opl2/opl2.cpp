#include "pc/devices/opl2/opl2.h"

#include <algorithm>

#include "pc/audio/audio_bus.h"
#include "pc/machine/io_bus.h"
#include "pc/machine/scheduler.h"

namespace kova {

namespace {
constexpr std::uint8_t kStatusIdleBits = 0x06;  // what the YM3812 drives on bits 2 and 1
// How often the synthesis thread learns how far virtual time has come: a
// shorter step keeps it closer behind, a longer one costs fewer events.
constexpr Ticks kHorizonStep = kTicksPerSecond / 500;
// The most sound a sleeping synthesis thread is left to make when woken.
constexpr Ticks kWakeBatch = kTicksPerSecond / 20;
}  // namespace

Opl2::Opl2(Scheduler& scheduler, AudioBus& audio, bool threaded)
    : scheduler_(scheduler), audio_(audio), synth_(scheduler.now(), audio.host_rate(), audio.samples_emitted()) {
  source_ = audio_.add_bin_source("opl2", this);
  if (threaded && Opl2SynthThread::worthwhile()) {
    thread_ = std::make_unique<Opl2SynthThread>(synth_);
    horizon_slot_ = scheduler_.add(&Opl2::on_horizon, this);
    scheduler_.schedule(horizon_slot_, scheduler_.now() + kHorizonStep);
  }
}

Opl2::~Opl2() = default;

void Opl2::on_horizon(void* self, Ticks when) {
  auto* o = static_cast<Opl2*>(self);
  // Woken for a stretch well inside the audio bus's lag, so that it is
  // usually done before it is needed, and for no more than kWakeBatch (the
  // fewer wakes, the less they cost, but the later it starts).
  o->thread_->allow(when, std::min(o->audio_.flush_lag() / 2, kWakeBatch));
  o->scheduler_.schedule(o->horizon_slot_, when + kHorizonStep);
}

template <class Done>
void Opl2::finish(Ticks horizon, Done done) {
  if (thread_) {
    thread_->finish(horizon, done);
    return;
  }
  while (!done() && synth_.work(horizon)) {
  }
}

opl2::Chip& Opl2::chip() {
  Ticks now = scheduler_.now();
  finish(now, [&] { return synth_.caught_up(now); });
  return synth_.chip();
}

void Opl2::add_bins(Ticks until, std::int64_t first, std::size_t count, double* acc) {
  std::int64_t end = first + std::int64_t(count);
  finish(until, [&] { return synth_.bins_done() >= end; });
  synth_.take_bins(first, count, acc);
  if (thread_) thread_->nudge();  // room in the ring again
}

void Opl2::queue(Ticks when, int reg, std::uint8_t value, float gain) {
  while (!synth_.push(when, reg, value, gain)) finish(when, [&] { return synth_.caught_up(when); });
  if (thread_) thread_->allow_lightly(when);
}

void Opl2::set_gain_at(Ticks when, float gain) { queue(when, Opl2Synth::kGainChange, 0, gain); }

void Opl2::attach(IoBus& bus, std::uint16_t base) {
  PortHandler h;
  h.context = this;
  h.read = [](void* self, std::uint16_t port) { return static_cast<Opl2*>(self)->read(port & 1); };
  h.write = [](void* self, std::uint16_t port, std::uint8_t v) { static_cast<Opl2*>(self)->write(port & 1, v); };
  // The data port reads 0xFF for ever; the status port's timer flags are
  // not foretold.
  h.stable_until = [](void*, std::uint16_t port, std::uint8_t, Ticks now) {
    return (port & 1) != 0 ? Scheduler::kNever : now;
  };
  bus.map(base, 2, h);
}

void Opl2::set_gain(float gain) { audio_.set_gain_at(source_, scheduler_.now(), gain); }

float Opl2::gain() const { return audio_.gain(source_); }

void Opl2::advance(Timer& t, std::uint8_t preset, std::int64_t sample) {
  if (!t.running || t.next_tick >= sample) return;
  std::int64_t ticks = (sample - 1 - t.next_tick) / t.period + 1;
  t.next_tick += ticks * t.period;
  std::int64_t to_overflow = 256 - t.count;
  if (ticks < to_overflow) {
    t.count += int(ticks);
    return;
  }
  if (!t.masked) t.flag = true;
  t.count = preset + int((ticks - to_overflow) % (256 - preset));
}

void Opl2::advance_timers(std::int64_t sample) {
  advance(timer1_, preset1_, sample);
  advance(timer2_, preset2_, sample);
}

void Opl2::write_timer_control(std::uint8_t value, std::int64_t sample) {
  if (value & 0x80) {  // flag reset; the other bits of this write are ignored
    timer1_.flag = timer2_.flag = false;
    return;
  }
  timer1_.masked = value & 0x40;
  timer2_.masked = value & 0x20;
  auto start = [sample](Timer& t, bool on, std::uint8_t preset) {
    if (on && !t.running) {  // a start loads the preset; the first count comes at the next tick
      t.count = preset;
      t.next_tick = (sample + t.period - 1) / t.period * t.period;
    }
    t.running = on;
  };
  start(timer1_, value & 0x01, preset1_);
  start(timer2_, value & 0x02, preset2_);
}

std::uint8_t Opl2::read(std::uint16_t offset) {
  if (offset != 0) return 0xFF;
  advance_timers(samples_before(scheduler_.now()));
  std::uint8_t s = kStatusIdleBits;
  if (timer1_.flag) s |= 0x40;
  if (timer2_.flag) s |= 0x20;
  if (timer1_.flag || timer2_.flag) s |= 0x80;
  return s;
}

void Opl2::write(std::uint16_t offset, std::uint8_t value) {
  if (offset == 0) {
    index_ = value;
    return;
  }
  Ticks now = scheduler_.now();
  std::int64_t sample = samples_before(now);
  advance_timers(sample);
  queue(now, index_, value);
  if (index_ == 0x02) preset1_ = value;
  if (index_ == 0x03) preset2_ = value;
  if (index_ == 0x04) write_timer_control(value, sample);
}

}  // namespace kova
