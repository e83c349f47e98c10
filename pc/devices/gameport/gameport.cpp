#include "pc/devices/gameport/gameport.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "pc/machine/io_bus.h"
#include "pc/machine/scheduler.h"

namespace kova {

namespace {
constexpr Ticks kForever = std::numeric_limits<Ticks>::max();
}

GamePort::GamePort(Scheduler& scheduler) : scheduler_(scheduler) {}

void GamePort::attach(IoBus& bus) {
  PortHandler h{[](void* c, std::uint16_t) { return static_cast<GamePort*>(c)->read(); },
                [](void* c, std::uint16_t, std::uint8_t) { static_cast<GamePort*>(c)->write(); }, this};
  bus.map(0x201, 1, h);
}

void GamePort::set_script(std::vector<GameInputChange> script) {
  std::stable_sort(script.begin(), script.end(),
                   [](const GameInputChange& a, const GameInputChange& b) { return a.seconds < b.seconds; });
  script_ = std::move(script);
  next_ = 0;
}

void GamePort::set_input(const GameInput& input) {
  current();  // script changes up to now are behind us
  input_ = input;
}

const GameInput& GamePort::current() {
  const Ticks now = scheduler_.now();
  while (next_ < script_.size() && ticks_from_seconds(script_[next_].seconds) <= now)
    input_ = script_[next_++].input;
  return input_;
}

Ticks GamePort::pulse_ticks(double position) {
  if (!(position >= 0.0)) return kForever;  // open input (or not a number)
  const double ohms = std::min(position, 1.0) * kFullScaleOhms;
  const double us = kBaseMicroseconds + kMicrosecondsPerOhm * ohms;
  return Ticks(std::llround(us * double(kTicksPerSecond) / 1e6));
}

void GamePort::write() {
  const Ticks now = scheduler_.now();
  const GameInput& in = current();
  for (int i = 0; i < 4; ++i) {
    // A running one-shot ignores the trigger; one stuck on an open input that
    // has since been plugged in starts afresh.
    if (now < ends_[std::size_t(i)] && ends_[std::size_t(i)] != kForever) continue;
    const Ticks pulse = pulse_ticks(in.axis[std::size_t(i)]);
    ends_[std::size_t(i)] = pulse == kForever ? kForever : now + pulse;
  }
}

std::uint8_t GamePort::read() {
  const Ticks now = scheduler_.now();
  const GameInput& in = current();
  std::uint8_t value = std::uint8_t(~(in.buttons & 0x0F) << 4);
  for (int i = 0; i < 4; ++i) {
    // An open axis reads 1 whether or not it was ever fired.
    if (now < ends_[std::size_t(i)] || !(in.axis[std::size_t(i)] >= 0.0)) value |= std::uint8_t(1 << i);
  }
  return value;
}

}  // namespace kova
