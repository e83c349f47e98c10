#pragma once
// The driver started and the Sound Blaster detected, with the DSP logging
// what it plays: the base of the digitized-sound tests.
#include "support/driver_fixture.h"
#include "support/sound_files.h"

namespace kova::test {

class SbFixture : public DriverFixture {
 protected:
  explicit SbFixture(PcConfig config = {}) : DriverFixture(std::move(config)) {
    irq = kv_dsp_detect();
    dsp().set_logging(true);
    dsp().clear_log();
  }

  SbDsp& dsp() { return pc.sound_blaster()->dsp(); }
  driver::Digital& dg() { return d.digital(); }
  void idle(double seconds) { m().run_until(m().now() + ticks_from_seconds(seconds)); }
  // An image in guest memory (conventional memory the tests keep for themselves).
  FarPtr put_image(const Bytes& bytes, std::uint16_t segment = 0x5000) {
    mem().write_block(FarPtr(segment, 0).linear(), bytes.data(), bytes.size());
    return FarPtr(segment, 0);
  }
  Bytes ring() { return bytes_at(dg().ring_ptr, driver::kRingBytes); }
  // Steps the voice (service 66) every `step_ms` until service 8 says it
  // ended; false when it is still busy after `max_seconds`.
  bool step_until_done(double max_seconds, double step_ms = 2) {
    Ticks end = m().now() + ticks_from_seconds(max_seconds);
    while (kv_voice_busy()) {
      if (m().now() > end) return false;
      kv_voice_step();
      m().run_until(m().now() + ticks_from_seconds(step_ms / 1000));
    }
    return true;
  }
  // Lets the timer's background work poll the voice until it ends.
  bool autopoll_until_done(double max_seconds) {
    kv_voice_autopoll(1);
    Ticks end = m().now() + ticks_from_seconds(max_seconds);
    while (kv_voice_busy()) {
      if (m().now() > end) return false;
      m().run_until(m().now() + ticks_from_ms(20));
    }
    return true;
  }
  // The played stream with the silence value taken out.
  Bytes played_sound() {
    Bytes out;
    for (std::uint8_t b : dsp().played())
      if (b != 0x80) out.push_back(b);
    return out;
  }

  int irq = 0;
};

}  // namespace kova::test
