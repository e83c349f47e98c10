#pragma once
// The OPL2 in the machine: the YM3812 core behind its two ports, with its
// timers and status in virtual time, feeding the audio bus.
//
//   port      read                       write
//   base+0    status                     register index (latched)
//   base+1    nothing (0xFF)             data for the latched register
//
// Status: bit 7 IRQ (either flag), bit 6 timer-1 flag, bit 5 timer-2 flag;
// bits 2 and 1 read 1 on the YM3812 (0x06 at rest). Reads cost only the bus
// cycle, which is why software reads the status port as a delay.
//
// Timers: timer 1 counts up from its preset (register 2) every 4 chip
// samples (80.4 us), timer 2 (register 3) every 16 (321.8 us); on overflow
// the counter reloads the preset and the timer's flag is set unless masked.
// Register 4: bit 7 clears both flags (the other bits are then ignored),
// bits 6/5 mask timer 1/2, bits 0/1 start timer 1/2 (loading the preset).
// The ticks fall on the chip's own sample grid; which sample of the four (or
// sixteen) a real chip's prescaler ticks on after power-on is not known.
// Also chosen rather than known: a start bit written again while the timer
// runs does not reload it, and setting a mask leaves a raised flag standing.
// The IRQ output is not wired to the PIC, as on the AdLib and Sound Blaster.
//
// Sound: the chip's sample n sounds from tick origin + 288 n. Register
// writes and FM gain changes are queued with their times for the synthesis
// (opl2_synth.h), which integrates the chip's samples into bins of its own
// that the audio bus adds into the mix when it renders. The synthesis runs
// either inline, by the machine when the bus renders, or on a thread of its
// own: each write lets the thread run up to the write's time (without waking
// it), an event every 2 ms of virtual time lets it run up to the present
// (and wakes it once a stretch of sound, up to half the audio bus's lag,
// waits to be made; it sleeps when it is done), and the machine makes the
// samples itself only when it needs them before the thread has: the bins
// when the bus renders (a periodic flush renders behind the present, so the
// thread is usually done by then), room when the write queue is full, the
// chip when it is inspected. Both give the same samples to the bit.
#include <cstdint>
#include <memory>

#include "pc/audio/audio_bus.h"
#include "pc/devices/opl2/opl2_chip.h"
#include "pc/devices/opl2/opl2_synth.h"
#include "pc/devices/opl2/opl2_synth_thread.h"
#include "pc/machine/clock.h"

namespace kova {

class IoBus;
class Scheduler;

class Opl2 : private BinSource {
 public:
  static constexpr std::uint16_t kDefaultBase = 0x388;

  // `threaded`: synthesis on a thread of its own (where the process has a
  // second processor to run it on), or inline.
  Opl2(Scheduler& scheduler, AudioBus& audio, bool threaded = true);
  ~Opl2() override;
  Opl2(const Opl2&) = delete;
  Opl2& operator=(const Opl2&) = delete;
  // Maps the two ports at base, base + 1 (0x388 on the AdLib and Sound Blaster).
  void attach(IoBus& bus, std::uint16_t base = kDefaultBase);

  std::uint8_t read(std::uint16_t offset);
  void write(std::uint16_t offset, std::uint8_t value);

  // The chip's source on the audio bus. Its gain is the mixer chip's FM
  // level: set_gain changes it from this moment of virtual time on (what
  // sounded before keeps the old gain); AudioBus::set_gain(audio_source(), g)
  // would also apply to the stretch the bus has not integrated yet.
  int audio_source() const { return source_; }
  void set_gain(float gain);
  float gain() const;

  // The core, with every write so far applied and every sample before now
  // made (inspection, tests).
  opl2::Chip& chip();
  std::uint8_t index() const { return index_; }
  bool threaded() const { return thread_ != nullptr; }

 private:
  struct Timer {
    int period = 4;  // chip samples per count
    bool running = false;
    bool masked = false;
    bool flag = false;
    int count = 0;               // 0-255
    std::int64_t next_tick = 0;  // chip sample of the next count
  };
  void add_bins(Ticks until, std::int64_t first, std::size_t count, double* acc) override;
  void set_gain_at(Ticks when, float gain) override;
  static void on_horizon(void* self, Ticks when);
  void queue(Ticks when, int reg, std::uint8_t value, float gain = 0.0f);
  // Runs the synthesis (taking it over from its thread) until `done` holds.
  template <class Done>
  void finish(Ticks horizon, Done done);
  std::int64_t samples_before(Ticks t) const { return synth_.samples_before(t); }
  void advance_timers(std::int64_t sample);
  void advance(Timer& timer, std::uint8_t preset, std::int64_t sample);
  void write_timer_control(std::uint8_t value, std::int64_t sample);

  Scheduler& scheduler_;
  AudioBus& audio_;
  Opl2Synth synth_;
  int source_ = -1;
  std::uint8_t index_ = 0;
  std::uint8_t preset1_ = 0, preset2_ = 0;  // registers 2 and 3, for the timers
  Timer timer1_{4};
  Timer timer2_{16};
  int horizon_slot_ = -1;
  std::unique_ptr<Opl2SynthThread> thread_;  // last: stops before the synthesis goes
};

}  // namespace kova
