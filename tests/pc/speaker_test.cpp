// The PC speaker as heard on the audio bus: square waves at their frequency
// and duty, pulse-width modulation averaged per host sample, the fast path of
// ultrasonic waves, and the cone passing no DC.
#include "pc/devices/speaker/speaker.h"

#include <gtest/gtest.h>

#include <numeric>

#include "pc/machine/machine.h"
#include "support/frequency_analysis.h"

using namespace kova;

namespace {
struct Rig {
  Machine m;
  Speaker speaker{m.pit(), m.audio()};
  MemoryAudioSink sink;
  explicit Rig(bool cone_filter = true) {
    m.audio().set_sink(&sink);
    if (!cone_filter) m.audio().set_filter(speaker.source(), 0, 0);  // the raw 1-bit signal, box-integrated
  }
  void tone(std::uint16_t divisor) {
    m.out(0x43, 0xB6);
    m.out(0x42, std::uint8_t(divisor));
    m.out(0x42, std::uint8_t(divisor >> 8));
    m.out(0x61, 0x03);
  }
  const std::vector<std::int16_t>& render(double seconds) {
    m.run_until(m.now() + ticks_from_seconds(seconds));
    m.audio().render_until(m.now());
    return sink.samples();
  }
};

constexpr int kFullHigh = int(Speaker::kDriveLevel * 32767.0f + 0.5f);

double mean(const std::vector<std::int16_t>& s, std::size_t from) {
  return std::accumulate(s.begin() + long(from), s.end(), 0.0) / double(s.size() - from);
}
}  // namespace

TEST(Speaker, SquareWaveHasItsDivisorsFrequencyAndDuty) {
  struct Case {
    std::uint16_t divisor;
    double duty;  // high clocks / period
  } cases[] = {{2711, 1356.0 / 2711}, {1000, 0.5}, {3001, 1501.0 / 3001}};
  for (const Case& c : cases) {
    Rig raw(false);
    raw.tone(c.divisor);
    const auto& s = raw.render(1.0);
    int rises = 0;
    for (std::size_t i = 1; i < s.size(); ++i) rises += s[i - 1] < kFullHigh / 2 && s[i] >= kFullHigh / 2;
    EXPECT_NEAR(rises, kPitHz / c.divisor, 1.0) << c.divisor;
    EXPECT_NEAR(mean(s, 0) / kFullHigh, c.duty, 0.002) << c.divisor;

    Rig heard;
    heard.tone(c.divisor);
    EXPECT_NEAR(test::dominant_frequency(heard.render(1.0), 44100), kPitHz / c.divisor, 1.5) << c.divisor;
  }
}

TEST(Speaker, UltrasonicWaveIsIntegratedToItsAverage) {
  // Periods shorter than two host samples take the closed-form path.
  for (std::uint16_t divisor : {2, 20, 21, 53}) {
    Rig raw(false);
    raw.tone(divisor);
    const auto& s = raw.render(0.2);
    const int high_clocks = (divisor + 1) / 2;
    const double duty = double(high_clocks) / divisor;
    EXPECT_NEAR(mean(s, 10) / kFullHigh, duty, 0.001) << divisor;
  }
}

TEST(Speaker, OneShotPerTickBecomesTheAverageItEncodes) {
  // Channel 2 reloaded every 64 clocks as speaker playback does: the level
  // per tick is the part of it after the pulse. A pulse that outlasts the
  // tick (63 clocks after the load) keeps the output low throughout.
  for (int width : {1, 32, 63}) {
    Rig raw(false);
    Machine& m = raw.m;
    m.out(0x43, 0xB0);
    m.out(0x61, 0x03);
    const Ticks tick = 64 * kPitTicks;
    Ticks t = 100 * tick;
    for (int k = 0; k < 2000; ++k, t += tick) {
      m.run_until(t);
      m.out(0x42, std::uint8_t(width));  // drops now, at t + one I/O cycle
      m.out(0x42, 0);                    // rises width clocks after the next clock edge
    }
    m.audio().render_until(t);
    const Ticks low = Pit::next_clock(2 * kIoCycleTicks) + width * kPitTicks - kIoCycleTicks;
    const double want = std::max(0.0, 1.0 - double(low) / double(tick));
    EXPECT_NEAR(mean(raw.sink.samples(), 500) / kFullHigh, want, 0.002) << width;
  }
}

TEST(Speaker, ConePassesNoDcAndIsSilentWhenDisabled) {
  Rig heard;
  heard.m.out(0x43, 0xB6);  // mode 3 before any count: the output sits high
  heard.m.out(0x61, 0x02);
  const auto& s = heard.render(1.0);
  EXPECT_GT(s[5], kFullHigh / 4);  // switching the speaker on clicks ...
  for (std::size_t i = s.size() - 4410; i < s.size(); ++i) ASSERT_LE(std::abs(s[i]), 2) << i;  // ... then settles

  Rig off;
  off.tone(2711);
  off.m.out(0x61, 0x01);  // gate on, speaker data off
  const auto& quiet = off.render(0.5);
  for (std::size_t i = 4410; i < quiet.size(); ++i) ASSERT_LE(std::abs(quiet[i]), 2) << i;
}
