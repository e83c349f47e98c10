// The mixer chip's registers and the gains they give the audio bus.
#include "pc/devices/sb/sb_mixer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "pc/machine/machine.h"
#include "pc/pc.h"

using namespace kova;

namespace {
struct Rig {
  Machine m;
  int voice = m.audio().add_source("voice", nullptr, nullptr);
  int fm = m.audio().add_source("fm", nullptr, nullptr);
  SbMixer mixer{m.scheduler(), m.audio(), 0x220, voice};
  Rig() { mixer.attach(m.io()); }
  void set(std::uint8_t reg, std::uint8_t v) {
    m.out(0x224, reg);
    m.out(0x225, v);
  }
  std::uint8_t get(std::uint8_t reg) {
    m.out(0x224, reg);
    return m.in(0x225);
  }
};
}  // namespace

TEST(SbMixer, RegistersReadBackAndResetToTheirDefaults) {
  Rig r;
  EXPECT_EQ(r.get(0x22), 0xCC);
  EXPECT_EQ(r.get(0x2E), 0x00);
  r.set(0x22, 0x55);
  r.set(0x0C, 0x06);
  EXPECT_EQ(r.get(0x22), 0x55);
  EXPECT_EQ(r.get(0x0C), 0x06);
  EXPECT_EQ(r.get(0x40), 0xFF) << "a register the chip does not have";
  r.set(0x00, 0);
  EXPECT_EQ(r.get(0x22), 0xCC);
  EXPECT_EQ(r.get(0x0C), 0x00);
}

TEST(SbMixer, VoiceFmAndMasterLevelsScaleTheirSources) {
  Rig r;
  r.mixer.attach_fm_source(r.fm);
  r.set(0x22, 0xFF);
  r.set(0x04, 0xFF);
  r.set(0x26, 0xF7);  // left 0 dB, right -32 dB: the mono bus hears their mean
  EXPECT_FLOAT_EQ(r.m.audio().gain(r.voice), 1.0f);
  EXPECT_NEAR(r.m.audio().gain(r.fm), 0.5 * (1.0 + std::pow(10.0, -32.0 / 20)), 1e-6);
  r.set(0x22, 0xBB);  // master -16 dB on both
  EXPECT_NEAR(r.m.audio().gain(r.voice), std::pow(10.0, -16.0 / 20), 1e-6);
  r.set(0x00, 0);  // reset: -12 dB voice under -12 dB master
  EXPECT_NEAR(r.m.audio().gain(r.voice), std::pow(10.0, -24.0 / 20), 1e-6);
}

TEST(SbMixer, ALevelChangeActsFromItsMomentOn) {
  Rig r;
  MemoryAudioSink sink;
  r.m.audio().set_sink(&sink);
  r.set(0x22, 0xFF);
  r.set(0x04, 0xFF);
  r.m.audio().set_level(r.voice, r.m.now(), 0.5f);
  r.m.run_until(ticks_from_ms(10));
  r.set(0x04, 0x00);  // -60 dB
  r.m.run_until(ticks_from_ms(20));
  r.m.audio().render_until(r.m.now());
  const auto& s = sink.samples();
  ASSERT_GT(s.size(), 800u);
  EXPECT_EQ(s[300], 16384);
  EXPECT_LT(s[800], 20);
}

TEST(SbMixer, ThePcsFmChipFollowsTheFmAndMasterLevels) {
  Pc pc;
  Machine& m = pc.machine();
  int fm = pc.opl2()->audio_source();
  EXPECT_NEAR(m.audio().gain(fm), std::pow(10.0, -24.0 / 20), 1e-6) << "reset: -12 dB under -12 dB";
  auto set = [&](std::uint8_t reg, std::uint8_t v) {
    m.out(0x224, reg);
    m.out(0x225, v);
  };
  set(0x22, 0xFF);
  set(0x26, 0xFF);
  EXPECT_FLOAT_EQ(m.audio().gain(fm), 1.0f);
  set(0x26, 0x77);
  EXPECT_NEAR(m.audio().gain(fm), std::pow(10.0, -32.0 / 20), 1e-6);
  EXPECT_EQ(m.in(0x228), m.in(0x388)) << "the card decodes the FM chip at base+8 too";
}
