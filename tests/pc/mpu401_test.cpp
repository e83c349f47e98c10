// The MPU-401 through its ports, and its capture written as a MIDI file.
#include "pc/devices/mpu401/mpu401.h"

#include <gtest/gtest.h>

#include "pc/devices/mpu401/capture_file.h"
#include "pc/pc.h"

using namespace kova;
using Bytes = std::vector<std::uint8_t>;

TEST(Mpu401, AbsentInterfaceReadsFF) {
  PcConfig config;
  config.mpu401 = false;
  Pc pc(config);
  EXPECT_EQ(pc.mpu401(), nullptr);
  EXPECT_EQ(pc.machine().in(0x331), 0xFF);
  EXPECT_EQ(pc.machine().in(0x330), 0xFF);
}

TEST(Mpu401, ResetAndUartModeAreAcknowledged) {
  Pc pc;
  Machine& m = pc.machine();
  EXPECT_EQ(m.in(0x331) & 0xC0, 0x80);  // ready for a byte, nothing to read
  m.out(0x331, 0xFF);
  EXPECT_EQ(m.in(0x331) & 0xC0, 0x00);
  EXPECT_EQ(m.in(0x330), 0xFE);
  EXPECT_EQ(m.in(0x331) & 0x80, 0x80);
  m.out(0x330, 0x90);  // not in UART mode: not a MIDI byte
  EXPECT_TRUE(pc.mpu401()->sent().empty());

  m.out(0x331, 0x3F);
  EXPECT_TRUE(pc.mpu401()->uart_mode());
  EXPECT_EQ(m.in(0x330), 0xFE);
  m.out(0x331, 0x3F);  // ignored in UART mode
  EXPECT_EQ(m.in(0x331) & 0x80, 0x80);

  const Ticks t0 = m.now();
  m.out(0x330, 0x90);
  m.spend(ticks_from_ms(3));
  m.out(0x330, 0x40);
  ASSERT_EQ(pc.mpu401()->sent().size(), 2u);
  EXPECT_EQ(pc.mpu401()->sent()[0].value, 0x90);
  EXPECT_EQ(pc.mpu401()->sent()[0].when, t0 + kIoCycleTicks);
  EXPECT_EQ(pc.mpu401()->sent()[1].when - pc.mpu401()->sent()[0].when, ticks_from_ms(3) + kIoCycleTicks);

  m.out(0x331, 0xFF);  // reset leaves UART mode, answered too
  EXPECT_FALSE(pc.mpu401()->uart_mode());
  EXPECT_EQ(m.in(0x330), 0xFE);
}

TEST(Mpu401, CaptureBecomesAMidiFileOfHalfMillisecondTicks) {
  const Ticks ms = ticks_from_ms(1);
  std::vector<Mpu401::SentByte> sent = {
      {1000, 0x90},           {1014, 0x3C},           {1028, 0x64},            // note-on at the start
      {1000 + 10 * ms, 0x3E}, {1014 + 10 * ms, 0x64},                          // running status, 10 ms later
      {1000 + 15 * ms, 0xF0}, {1001 + 15 * ms, 0x7E}, {1002 + 15 * ms, 0xF8},  // clock inside sysex
      {1003 + 15 * ms, 0x09}, {1004 + 15 * ms, 0xF7}, {1000 + 16 * ms, 0xFE},  // active sensing: not kept
      {1000 + 20 * ms, 0xC2}, {1014 + 20 * ms, 0x05},
  };
  const Bytes file = midi_file_from_capture(sent, 1000);
  const Bytes header = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 1000 >> 8, 1000 & 0xFF, 'M', 'T', 'r', 'k'};
  ASSERT_GT(file.size(), header.size() + 4);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 18), header);
  const Bytes track(file.begin() + 22, file.end());
  const Bytes expected = {
      0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // 500000 us per quarter
      0x00, 0x90, 0x3C, 0x64,                    //
      20,   0x90, 0x3E, 0x64,                    // 10 ms = 20 ticks
      10,   0xF0, 0x03, 0x7E, 0x09, 0xF7,        //
      10,   0xC2, 0x05,                          //
      0x00, 0xFF, 0x2F, 0x00,
  };
  EXPECT_EQ(track, expected);
  EXPECT_EQ(file[21], expected.size());
}
