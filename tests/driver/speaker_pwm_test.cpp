// Speaker playback by pulse-width modulation, observed as the hardware sees
// it: the port writes to the timer, port 0x61 and the interrupt controller,
// vector 8, the driver's countdown, and what the speaker sounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "driver/frame/driver.h"
#include "kvlib/kvlib.h"
#include "pc/pc.h"
#include "support/frequency_analysis.h"
#include "support/sound_files.h"

using namespace kova;
using kova::test::Bytes;

namespace {
constexpr FarPtr kImage{0x3000, 0x0000};
constexpr Ticks kDefaultTick = 64 * kPitTicks;  // 18643 ticks a second

struct PwmRig {
  Pc pc;
  rtl::ProgramScope scope{pc.runtime()};
  Machine& m = pc.machine();
  driver::Driver& d = kv_linked_driver();
  PwmRig() { kv_driver_start(); }

  FarPtr place(const Bytes& image, FarPtr at = kImage) {
    for (std::size_t i = 0; i < image.size(); ++i) m.memory().write8(at.linear() + std::uint32_t(i), image[i]);
    return at;
  }
  void trace() {
    m.port_trace().clear();
    m.trace_ports(true);
  }
  // Port writes recorded since trace(), optionally of one port.
  std::vector<Machine::PortAccess> writes(int port = -1) const {
    std::vector<Machine::PortAccess> out;
    for (const auto& a : const_cast<Machine&>(m).port_trace())
      if (a.write && (port < 0 || a.port == port)) out.push_back(a);
    return out;
  }
  // The pulse of every tick: the first byte of each (width, 0) pair on port
  // 0x42 until playback's end reprograms channel 0.
  std::vector<std::pair<Ticks, std::uint8_t>> pulses() const {
    std::vector<std::pair<Ticks, std::uint8_t>> out;
    const auto all = writes();
    for (std::size_t i = 0; i + 1 < all.size(); ++i) {
      if (all[i].port == 0x43 && all[i].value == 0x34 && !out.empty()) break;
      if (all[i].port == 0x42 && all[i + 1].port == 0x42) {
        out.push_back({all[i].when, all[i].value});
        ++i;
      }
    }
    return out;
  }
  void play_out(double max_seconds = 10.0) {
    const Ticks limit = m.now() + ticks_from_seconds(max_seconds);
    while (kv_speaker_busy() && m.now() < limit) m.run_until(m.now() + ticks_from_ms(5));
  }
};
}  // namespace

TEST(SpeakerPwm, WidthTableIsASymmetricSCurve) {
  const auto& t = driver::pwm_width_table;
  for (int s = 0; s <= 10; ++s) EXPECT_EQ(t[s], 0) << s;
  EXPECT_EQ(t[11], 1);
  EXPECT_EQ(t[127], 27);
  EXPECT_EQ(t[128], 32);
  EXPECT_EQ(t[129], 37);
  for (int s = 229; s <= 255; ++s) EXPECT_EQ(t[s], 63) << s;
  EXPECT_EQ(t[228], 62);
  for (int k = 1; k <= 117; ++k) EXPECT_EQ(t[128 + k] + t[128 - k], 64) << k;
  for (int s = 1; s < 256; ++s) EXPECT_GE(t[s], t[s - 1]) << s;
  // Run lengths at the flat ends and next to the middle.
  EXPECT_EQ(std::count(t.begin(), t.end(), 1), 17);
  EXPECT_EQ(std::count(t.begin(), t.end(), 2), 14);
  EXPECT_EQ(std::count(t.begin(), t.end(), 62), 14);
  EXPECT_EQ(std::count(t.begin(), t.end(), 46), 2);
  EXPECT_EQ(std::count(t.begin(), t.end(), 22), 0);
}

TEST(SpeakerPwm, StepIsTheSampleRateOverTheTickRate) {
  struct Case {
    std::uint32_t rate;
    std::uint32_t step;
  } cases[] = {{11025, 38756}, {22050, 0x10000 + 11976}, {18643, 0x10000}};
  for (const Case& c : cases) {
    PwmRig rig;
    EXPECT_EQ(kv_speaker_start_wav(rig.place(test::wav_file(c.rate, test::ramp(100)))), 1);
    EXPECT_EQ(rig.d.speaker().pwm_step, c.step) << c.rate;
  }
}

TEST(SpeakerPwm, StartProgramsTheTickDivisorAndModeZeroOnChannelTwo) {
  for (unsigned rate : {0u, 22050u}) {
    PwmRig rig;
    if (rate) kv_speaker_tick_rate(rate);
    FarPtr image = rig.place(test::wav_file(8000, test::ramp(50)));
    rig.trace();
    kv_speaker_start_wav(image);
    const std::uint8_t divisor = rate ? 54 : 64;
    auto w = rig.writes();
    std::vector<std::pair<int, int>> got;
    for (auto& a : w) {
      if (a.port == 0x43 || a.port == 0x40) got.push_back({a.port, a.value});
      if (a.port == 0x61) got.push_back({a.port, a.value & 3});  // the gate and speaker bits
    }
    std::vector<std::pair<int, int>> want = {{0x43, 0xB0}, {0x61, 0x03}, {0x43, 0x34}, {0x40, divisor}, {0x40, 0}};
    EXPECT_EQ(got, want) << rate;
    EXPECT_EQ(rig.m.vector(0x08), rig.d.speaker().isr_address());
    EXPECT_EQ(rig.d.timer().timer_divisor, 0x0952);  // the driver's own rate is kept
  }
}

// Every tick steps the position on, then plays the sample there: the first
// sample played is the one a step past the start, and the tick whose step
// reaches the end stops the sound without reading the byte after the data.
TEST(SpeakerPwm, EachTickPlaysTheSampleOneStepOnAndNothingPastTheData) {
  const Bytes samples = test::ramp(300, 5);
  for (std::uint32_t rate : {18643u, 11025u, 37286u, 30000u}) {
    PwmRig rig;
    FarPtr image = rig.place(test::wav_file(rate, samples));
    rig.place({0x00, 0x00}, FarPtr(kImage.segment, std::uint16_t(44 + samples.size())));  // past the data
    rig.trace();
    kv_speaker_start_wav(image);
    const std::uint32_t step = rig.d.speaker().pwm_step;
    rig.play_out();
    std::vector<std::uint8_t> want;
    for (std::uint64_t k = 1; ((k * step) >> 16) < samples.size(); ++k)
      want.push_back(driver::pwm_width_table[samples[(k * step) >> 16]]);
    std::vector<std::uint8_t> got;
    for (const auto& [when, width] : rig.pulses()) got.push_back(width);
    EXPECT_EQ(got, want) << rate;
    const auto pulses = rig.pulses();
    for (std::size_t i = 1; i < pulses.size(); ++i)
      ASSERT_EQ(pulses[i].first - pulses[i - 1].first, kDefaultTick) << i;
  }
}

TEST(SpeakerPwm, BusyTurnsZeroOnTheTickThatReachesTheEnd) {
  PwmRig rig;
  FarPtr image = rig.place(test::wav_file(18643, test::ramp(20, 100)));
  rig.trace();
  kv_speaker_start_wav(image);
  // The first tick comes one tick period after the timer was reprogrammed.
  const Ticks first = rig.writes(0x40).back().when;
  std::vector<int> busy;
  for (int k = 1; k <= 22; ++k) {
    rig.m.run_until(first + k * kDefaultTick + kDefaultTick / 2);
    busy.push_back(kv_speaker_busy());
  }
  // Ticks 1 to 19 each play a sample (the second to the last); the step of
  // tick 20 reaches the end.
  std::vector<int> want(19, 1);
  want.insert(want.end(), 3, 0);
  EXPECT_EQ(busy, want);
  EXPECT_EQ(rig.pulses().size(), 19u);
}

TEST(SpeakerPwm, EndPutsTimerSpeakerChannelTwoAndVectorBack) {
  PwmRig rig;
  rig.d.music().speaker_divisor = 2711;
  const FarPtr driver_timer = rig.m.vector(0x08);
  FarPtr image = rig.place(test::wav_file(18643, test::ramp(10)));
  kv_speaker_start_wav(image);
  rig.trace();
  rig.play_out();
  std::vector<std::pair<int, int>> got;
  for (auto& a : rig.writes())
    if (a.port != 0x20) got.push_back({a.port, a.port == 0x61 ? a.value & 3 : a.value});
  std::vector<std::pair<int, int>> tail(got.end() - 7, got.end());
  std::vector<std::pair<int, int>> want = {{0x43, 0x34}, {0x43, 0x34},        {0x40, 0x52},     {0x40, 0x09},
                                           {0x61, 0x00}, {0x42, 2711 & 0xFF}, {0x42, 2711 >> 8}};
  EXPECT_EQ(tail, want);
  EXPECT_EQ(rig.m.vector(0x08), driver_timer);
  EXPECT_EQ(rig.m.pit().port61() & 3, 0);
}

TEST(SpeakerPwm, VocPlaysItsFirstSoundBlock) {
  // First block: from its 27th sound byte until the offset reaches the
  // length word. A block after a text block: its whole data.
  const Bytes data = test::ramp(200, 0);
  {
    PwmRig rig;
    Bytes voc = test::voc_header();
    test::voc_sound(voc, 256 - 100, data);  // 10000 Hz
    test::voc_end(voc);
    rig.trace();
    EXPECT_EQ(kv_speaker_start_voc(rig.place(voc)), 0);
    EXPECT_EQ(rig.d.speaker().pwm_step, (10000u << 16) / 18643);
    rig.d.speaker().pwm_step = 0x10000;  // one byte a tick, to read the range off the trace
    rig.play_out();
    auto pulses = rig.pulses();
    ASSERT_EQ(pulses.size(), 202u - 59u);  // a step past offset 58, up to the length word, 202
    for (std::size_t i = 0; i < pulses.size(); ++i) EXPECT_EQ(pulses[i].second, driver::pwm_width_table[27 + i]);
  }
  {
    PwmRig rig;
    Bytes voc = test::voc_header();
    test::voc_text(voc, "made by kova");
    test::voc_sound(voc, 256 - 100, data);
    test::voc_end(voc);
    rig.trace();
    EXPECT_EQ(kv_speaker_start_voc(rig.place(voc)), 0);
    rig.d.speaker().pwm_step = 0x10000;
    rig.play_out();
    auto pulses = rig.pulses();
    ASSERT_EQ(pulses.size(), data.size() - 1);
    for (std::size_t i = 0; i < pulses.size(); ++i)
      EXPECT_EQ(pulses[i].second, driver::pwm_width_table[data[i + 1]]);
  }
}

TEST(SpeakerPwm, VocWithoutSoundAndRefusedStartsPlayNothing) {
  struct Case {
    const char* what;
    Bytes image;
    unsigned tick_rate;
    int answer;
  };
  Bytes terminator = test::voc_header();
  test::voc_end(terminator);
  Bytes fast = test::voc_header();
  test::voc_sound(fast, 241, test::ramp(100));
  Bytes ok = test::voc_header();
  test::voc_sound(ok, 156, test::ramp(100));
  Bytes runaway = test::voc_header();
  for (int i = 0; i < 40; ++i) test::voc_text(runaway, std::string(2000, 'x'));  // past 64 KiB
  const Case cases[] = {{"terminator first", terminator, 18643, 0},
                        {"time constant 241", fast, 18643, -1},
                        {"tick rate 4660", ok, 4660, -1},
                        {"no sound block in the segment", runaway, 18643, 0}};
  for (const Case& c : cases) {
    PwmRig rig;
    kv_speaker_tick_rate(c.tick_rate);
    const FarPtr vector8 = rig.m.vector(0x08);
    FarPtr image = rig.place(c.image);
    rig.trace();
    EXPECT_EQ(kv_speaker_start_voc(image), c.answer) << c.what;
    EXPECT_EQ(kv_speaker_busy(), 0) << c.what;
    for (auto& a : rig.writes()) EXPECT_TRUE(a.port != 0x42 && a.port != 0x43 && a.port != 0x61) << c.what;
    EXPECT_EQ(rig.m.vector(0x08), vector8) << c.what;
  }
  PwmRig rig;
  kv_speaker_tick_rate(4661);  // the lowest rate: divisor 255
  rig.trace();
  EXPECT_EQ(kv_speaker_start_voc(rig.place(ok)), 0);
  EXPECT_EQ(rig.writes(0x40).at(0).value, 255);
}

TEST(SpeakerPwm, CountdownRunsAt64ClocksATickWhileTheRestStandsStill) {
  PwmRig rig;
  kv_countdown_set(1);  // 1193 clocks: below zero on the 19th tick
  const int passes = rig.d.timer().background_passes;
  const std::uint32_t bios_ticks = rig.pc.bios().tick_count();
  FarPtr image = rig.place(test::wav_file(18643, test::ramp(1000)));
  rig.trace();
  kv_speaker_start_wav(image);
  const Ticks first = rig.writes(0x40).back().when;
  rig.m.run_until(first + 18 * kDefaultTick + 100);
  EXPECT_EQ(rig.d.timer().countdown, 1193 - 18 * 64);
  EXPECT_EQ(kv_countdown_done(), 0);
  rig.m.run_until(first + 19 * kDefaultTick + 100);
  EXPECT_EQ(rig.d.timer().countdown, 1193 - 19 * 64);
  EXPECT_EQ(kv_countdown_done(), 1);
  rig.m.run_until(first + ticks_from_ms(50));  // a BIOS tick is 55 ms, the driver's 2 ms
  // The driver's timer routine, which ticks the sequencer and runs the
  // background work, never ran: not one background pass.
  EXPECT_EQ(rig.d.timer().background_passes, passes);
  EXPECT_EQ(rig.pc.bios().tick_count(), bios_ticks);
  EXPECT_EQ(kv_speaker_busy(), 1);
}

TEST(SpeakerPwm, HaltWithNothingPlayingTouchesNothing) {
  PwmRig rig;
  const FarPtr vector8 = rig.m.vector(0x08);
  rig.trace();
  kv_speaker_halt();
  EXPECT_TRUE(rig.writes().empty());
  EXPECT_EQ(rig.m.vector(0x08), vector8);

  // While playing it stops at once.
  kv_speaker_start_wav(rig.place(test::wav_file(18643, test::ramp(1000))));
  rig.m.run_until(rig.m.now() + 20 * kDefaultTick);
  kv_speaker_halt();
  EXPECT_EQ(kv_speaker_busy(), 0);
  EXPECT_EQ(rig.m.vector(0x08), vector8);
}

TEST(SpeakerPwm, PlaybackOfAToneSoundsAtTheTonesFrequency) {
  PwmRig rig;
  MemoryAudioSink sink;
  rig.m.audio().set_sink(&sink);
  Bytes tone(40000);
  for (std::size_t i = 0; i < tone.size(); ++i)
    tone[i] = std::uint8_t(std::lround(128 + 90 * std::sin(2 * M_PI * 440.0 * double(i) / 11025.0)));
  EXPECT_EQ(kv_speaker_start_wav(rig.place(test::wav_file(11025, tone))), 1);
  rig.play_out();
  rig.m.audio().render_until(rig.m.now());
  ASSERT_GT(sink.samples().size(), 44100u * 3);
  EXPECT_NEAR(test::dominant_frequency(sink.samples(), 44100, 4410), 440.0, 2.0);
}
