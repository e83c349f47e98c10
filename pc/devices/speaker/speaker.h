#pragma once
// The PC speaker: a cone driven by one bit, the output of 8254 channel 2
// ANDed with port 0x61 bit 1. Its level goes on the audio bus edge by edge in
// virtual time; the bus box-integrates it per host sample, so that a
// pulse-width-modulated bit stream becomes the average it encodes and a
// square wave sounds at its own frequency.
//
// Edges come from the timer's channel state analytically, never per timer
// clock: the timer tells the speaker just before it changes channel 2 or
// port 0x61, and the speaker then walks the old state's edges up to that
// moment. A square wave whose period is shorter than two host samples is
// integrated per host sample in closed form instead, so its cost does not
// grow with its frequency.
//
// The cone is modelled by the bus's source filter: a real speaker passes no
// DC (a one-pole high-pass at kHighPassHz keeps an idle high level or the
// average of a pulse train from offsetting the mix, and turns switching the
// speaker on or off into a click that decays) and its small paper cone does
// not follow a 15-20 kHz carrier (a two-pole low-pass at kLowPassHz damps
// the PWM carrier and its aliases far below the sound it carries).
#include "pc/audio/audio_bus.h"
#include "pc/machine/clock.h"
#include "pc/machine/pit.h"

namespace kova {

class Speaker {
 public:
  // Level (of full scale) while the bit is 1.
  static constexpr float kDriveLevel = 0.5f;
  static constexpr double kHighPassHz = 20.0;
  static constexpr double kLowPassHz = 7000.0;

  Speaker(Pit& pit, AudioBus& bus);
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;
  ~Speaker();

  int source() const { return source_; }
  // The level is known up to here.
  Ticks position() const { return pos_; }

 private:
  static void on_pit_change(void* self, Ticks when);
  static void on_catch_up(void* self, Ticks until);
  void advance(Ticks until);
  // Per-host-sample averages of a fast periodic wave over [pos_, end).
  void integrate_periodic(const Pit::Periodic& wave, Ticks end);
  void emit(Ticks when, bool level) {
    level_ = level;
    bus_.set_level(source_, when, level ? kDriveLevel : 0.0f);
  }

  Pit& pit_;
  AudioBus& bus_;
  int source_ = -1;
  Ticks pos_ = 0;
  bool level_ = false;
};

}  // namespace kova
