#pragma once
// The game port at 0x201 (the IBM game control adapter).
//
// A write (any value) fires four one-shots, one per axis: A-X, A-Y, B-X,
// B-Y in bits 0 to 3. Each bit reads 1 while its one-shot runs. The adapter's
// timers are 555-family monostables, which a trigger does not restart while
// they run. The pulse lasts
//     24.2 us + 0.011 us per ohm x R,
// R being the axis potentiometer's resistance, 0 to 100 kOhm across the
// stick's travel (position 0.0 to 1.0): 24.2 us to 1124.2 us. An axis with
// nothing plugged in never times out, so its bit stays 1.
// Bits 4 to 7 are buttons A1, A2, B1, B2; a pressed button reads 0.
//
// Position and buttons come from a script of (virtual time, input) changes,
// or are pushed live by a front end; both take effect from their moment on,
// and an axis keeps the resistance it had when its one-shot fired.
#include <array>
#include <cstdint>
#include <vector>

#include "pc/machine/clock.h"

namespace kova {

class IoBus;
class Scheduler;

struct GameInput {
  // Marks an axis with no potentiometer behind it.
  static constexpr double kOpen = -1.0;
  // Axes A-X, A-Y, B-X, B-Y: position 0.0 to 1.0 across the potentiometer.
  std::array<double, 4> axis{kOpen, kOpen, kOpen, kOpen};
  // Bit n set: button n (A1, A2, B1, B2) held down.
  std::uint8_t buttons = 0;

  // Joystick A alone at (x, y), with buttons.
  static GameInput stick_a(double x, double y, std::uint8_t buttons = 0) {
    GameInput in;
    in.axis[0] = x;
    in.axis[1] = y;
    in.buttons = buttons;
    return in;
  }
};

struct GameInputChange {
  double seconds = 0.0;  // virtual time from power-on
  GameInput input;
};

class GamePort {
 public:
  static constexpr double kBaseMicroseconds = 24.2;
  static constexpr double kMicrosecondsPerOhm = 0.011;
  static constexpr double kFullScaleOhms = 100000.0;

  explicit GamePort(Scheduler& scheduler);
  void attach(IoBus& bus);

  // The inputs over time; the changes need not be sorted.
  void set_script(std::vector<GameInputChange> script);
  // The inputs from now on (a live front end).
  void set_input(const GameInput& input);
  const GameInput& input() { return current(); }

  // Length of an axis's pulse in virtual time for a position (0..1).
  static Ticks pulse_ticks(double position);

  std::uint8_t read();
  void write();

 private:
  const GameInput& current();

  Scheduler& scheduler_;
  std::vector<GameInputChange> script_;  // sorted by time
  std::size_t next_ = 0;                 // first script change not yet in effect
  GameInput input_;
  std::array<Ticks, 4> ends_{};  // when each axis's one-shot times out
};

}  // namespace kova
