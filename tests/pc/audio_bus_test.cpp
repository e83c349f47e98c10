#include "pc/audio/audio_bus.h"

#include <gtest/gtest.h>

#include "pc/machine/scheduler.h"

using namespace kova;

namespace {
struct Bus {
  Scheduler sched;
  AudioBus bus{sched, 44100};
  MemoryAudioSink sink;
  Bus() { bus.set_sink(&sink); }
};
}  // namespace

TEST(AudioBus, HeldLevelIsIntegratedPerHostSample) {
  Bus b;
  int src = b.bus.add_source("dc", nullptr, nullptr);
  b.bus.set_level(src, 0, 0.5f);
  b.bus.render_until(kTicksPerSecond / 10);
  ASSERT_EQ(b.sink.samples().size(), 4410u);
  for (auto s : b.sink.samples()) EXPECT_EQ(s, 16384);
}

TEST(AudioBus, EdgeInsideASampleGivesTheAverage) {
  Bus b;
  int src = b.bus.add_source("edge", nullptr, nullptr);
  // One host sample spans [0, 324) ticks; the level is 1.0 for its first half.
  Ticks width = kTicksPerSecond / 44100;  // 324
  b.bus.set_level(src, 0, 1.0f);
  b.bus.set_level(src, width / 2, 0.0f);
  b.bus.render_until(width * 3);
  ASSERT_GE(b.sink.samples().size(), 2u);
  EXPECT_NEAR(b.sink.samples()[0], 16384, 60);
  EXPECT_EQ(b.sink.samples()[1], 0);
}

TEST(AudioBus, SourcesSumWithGainsAndClip) {
  Bus b;
  int a = b.bus.add_source("a", nullptr, nullptr);
  int c = b.bus.add_source("c", nullptr, nullptr);
  b.bus.set_level(a, 0, 0.25f);
  b.bus.set_level(c, 0, 0.5f);
  b.bus.set_gain(c, 0.5f);
  b.bus.render_until(kTicksPerSecond / 100);
  EXPECT_EQ(b.sink.samples().front(), 16384);
  b.bus.set_level(a, kTicksPerSecond / 100, 2.0f);
  b.bus.render_until(kTicksPerSecond / 50);
  EXPECT_EQ(b.sink.samples().back(), 32767);
}

TEST(AudioBus, AsksSourcesToCatchUpBeforeReading) {
  Bus b;
  struct Dev {
    AudioBus* bus;
    int id;
    Ticks asked = 0;
  } dev{&b.bus, 0};
  dev.id = b.bus.add_source(
      "dev",
      [](void* c, Ticks until) {
        auto* d = static_cast<Dev*>(c);
        d->asked = until;
        d->bus->set_level(d->id, until / 2, 1.0f);
      },
      &dev);
  b.bus.render_until(kTicksPerSecond / 100);
  EXPECT_EQ(dev.asked, kTicksPerSecond / 100);
  EXPECT_EQ(b.sink.samples().front(), 0);
  EXPECT_EQ(b.sink.samples().back(), 32767);
}

TEST(AudioBus, SourceFilterBlocksDcAndDampsHighs) {
  // A held level through the high-pass decays to nothing; a tone far above
  // the low-pass corner comes out much weaker than one below it.
  auto peak_after = [](double hz, double from_s) {
    Bus b;
    int src = b.bus.add_source("cone", nullptr, nullptr);
    b.bus.set_filter(src, 20.0, 5000.0);
    const Ticks half = Ticks(double(kTicksPerSecond) / hz / 2);
    for (Ticks t = 0; t < kTicksPerSecond; t += half) b.bus.set_level(src, t, (t / half) % 2 ? 0.0f : 0.5f);
    b.bus.render_until(kTicksPerSecond);
    int peak = 0;
    for (std::size_t i = std::size_t(from_s * 44100); i < b.sink.samples().size(); ++i)
      peak = std::max(peak, std::abs(int(b.sink.samples()[i])));
    return peak;
  };
  EXPECT_GT(peak_after(500, 0.5), 7000);
  EXPECT_LT(peak_after(15000, 0.5), 1500);
  Bus b;
  int src = b.bus.add_source("dc", nullptr, nullptr);
  b.bus.set_filter(src, 20.0, 0.0);
  b.bus.set_level(src, 0, 1.0f);
  b.bus.render_until(kTicksPerSecond);
  EXPECT_GT(b.sink.samples().front(), 30000);
  EXPECT_LE(std::abs(b.sink.samples().back()), 1);
}

// A shared stage shapes the sum of the sources that feed it, each at its
// own gain, while a source outside it keeps its offset; and the samples do
// not depend on how the rendering is split into calls.
TEST(AudioBus, SharedStageShapesTheSumOfItsSourcesWhateverTheRenderSteps) {
  auto render = [](Ticks step) {
    Bus b;
    int dsp = b.bus.add_source("dsp", nullptr, nullptr);
    int fm = b.bus.add_source("fm", nullptr, nullptr);
    int other = b.bus.add_source("other", nullptr, nullptr);
    int card = b.bus.add_stage("card", 2.0, 0.0);
    b.bus.set_stage(dsp, card);
    b.bus.set_stage(fm, card);
    b.bus.set_gain(fm, 0.5f);
    b.bus.set_level(dsp, 0, 0.25f);
    b.bus.set_level(fm, 0, 0.5f);
    b.bus.set_level(other, 0, 0.125f);
    b.bus.set_level(dsp, kTicksPerSecond / 3, -0.25f);
    for (Ticks t = step; t < 2 * kTicksPerSecond; t += step) b.bus.render_until(t);
    b.bus.render_until(2 * kTicksPerSecond);
    return b.sink.samples();
  };
  const auto s = render(kTicksPerSecond / 40);
  ASSERT_EQ(s.size(), 88200u);
  EXPECT_NEAR(s.front(), 16384 + 4096, 8);  // 0.25 + 0.5 x 0.5 coupled, 0.125 straight
  EXPECT_NEAR(s.back(), 4096, 2);           // the card's sum has decayed, the other source stays
  // The DSP's step down by 0.5 passes the capacitor whole.
  const std::size_t at = 44100 / 3;
  EXPECT_NEAR(s[at - 2] - s[at + 1], 16384, 40) << s[at - 2] << " " << s[at - 1] << " " << s[at] << " " << s[at + 1];
  EXPECT_EQ(render(kTicksPerSecond / 1000 + 7), s);
}
