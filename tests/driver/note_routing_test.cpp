// Where channel messages go: the FM synthesizer, the MPU-401 or the PC
// speaker, as output_flags selects, and the all-notes-off of each output.
#include <gtest/gtest.h>

#include "tests/driver/music_rig.h"

using namespace kova;
using namespace kova::test;
using Bytes = std::vector<std::uint8_t>;

namespace {
Bytes all_notes_off_bytes() {
  Bytes b;
  for (int c = 0; c < 16; ++c) b.insert(b.end(), {std::uint8_t(0xB0 | c), 0x7B, 0x00});
  return b;
}
}  // namespace

TEST(NoteRouting, MpuOutputSendsEveryChannelMessageWithItsStatus) {
  MusicRig rig;
  EXPECT_EQ(kv_mpu_uart_mode(), 0);
  kv_set_output_flags(0x10);
  rig.pc().mpu401()->clear_sent();
  rig.clear();
  kv_fm_note_on(3, 60, 90);
  kv_fm_note_off(3, 60);
  rig.music().midi_event_out(0xC3, 5, 0);   // program change: two bytes
  rig.music().midi_event_out(0xE3, 0, 64);  // pitch bend: three
  rig.music().midi_event_out(0xF2, 1, 2);   // a system message: nothing
  kv_fm_program(3, 9);                      // service 18 bypasses the router
  EXPECT_EQ(rig.mpu_bytes(), (Bytes{0x93, 60, 90, 0x83, 60, 0, 0xC3, 5, 0xE3, 0, 64}));
  EXPECT_TRUE(rig.written(0x388).empty());
  EXPECT_EQ(rig.fm().channels[3].channel_program, 9);
}

TEST(NoteRouting, FmWithMpuBitSendsAllNotesOffToTheMpuOnStopAndController123) {
  MusicRig rig;
  kv_mpu_uart_mode();
  kv_set_output_flags(0x14);
  rig.pc().mpu401()->clear_sent();
  rig.note_on(2, 60);
  EXPECT_EQ(rig.keyed_on(), std::vector<int>{0});
  EXPECT_TRUE(rig.mpu_bytes().empty());
  rig.controller(2, 123, 0);
  EXPECT_EQ(rig.mpu_bytes(), all_notes_off_bytes());
  EXPECT_EQ(rig.fm().voices[0].voice_note, 0);
  kv_song_halt();
  EXPECT_EQ(rig.mpu_bytes(), all_notes_off_bytes());
}

TEST(NoteRouting, SpeakerWithMpuBitStopsTheMpuAndLeavesTheToneSounding) {
  MusicRig rig;
  kv_mpu_uart_mode();
  kv_set_output_flags(0x12);
  rig.pc().mpu401()->clear_sent();
  rig.note_on(0, 69);
  EXPECT_EQ(rig.m().pit().port61() & 3, 3);
  EXPECT_TRUE(rig.mpu_bytes().empty());
  rig.clear();
  kv_song_halt();
  EXPECT_EQ(rig.mpu_bytes(), all_notes_off_bytes());
  EXPECT_TRUE(rig.written(0x61).empty());
  EXPECT_EQ(rig.m().pit().port61() & 3, 3);

  kv_set_output_flags(0x02);  // without the MPU bit the stop silences the speaker
  kv_song_halt();
  EXPECT_EQ(rig.m().pit().port61() & 3, 1);
}

TEST(NoteRouting, SpeakerPlaysTheLatestNoteOfItsChannel) {
  MusicRig rig;
  kv_set_output_flags(0x02);
  kv_speaker_channel(4);
  rig.clear();
  rig.note_on(0, 69);             // another channel
  for (int n = 12; n <= 20; ++n)  // below the table's first note (MIDI 21)
    rig.note_on(4, n);
  rig.note_on(4, 5);      // MIDI 0-11 wrap around to 244-255
  rig.note_on(4, 69, 0);  // velocity 0 is a note-off
  EXPECT_TRUE(rig.written(0x42).empty());

  rig.note_on(4, 69);
  EXPECT_EQ(rig.written(0x43), Bytes{0xB6});
  EXPECT_EQ(rig.written(0x42), (Bytes{2711 & 0xFF, 2711 >> 8}));
  EXPECT_EQ(rig.m().pit().channel(2).reload, 2711u);
  EXPECT_EQ(rig.m().pit().channel(2).mode, 3);
  EXPECT_EQ(rig.music().speaker_divisor, 2711);
  EXPECT_EQ(rig.m().pit().port61() & 3, 3);
  rig.note_off(4, 69);  // the tone stays on
  EXPECT_EQ(rig.m().pit().port61() & 3, 3);
  rig.note_on(4, 21);
  EXPECT_EQ(rig.m().pit().channel(2).reload, 42613u);

  rig.clear();
  kv_speaker_channel(16);
  rig.note_on(0, 60);
  rig.note_on(4, 60);
  EXPECT_TRUE(rig.written(0x42).empty());
}

TEST(NoteRouting, SpeakerDivisorTable) {
  const auto& t = driver::speaker_divisor_table();
  for (int i = 0; i < 9; ++i) EXPECT_EQ(t[i], 0);
  EXPECT_EQ(t[9], 42613);              // MIDI 21, 27.5 Hz taken as 28
  EXPECT_EQ(t[57], 2711);              // MIDI 69, 440 Hz
  EXPECT_EQ(t[96], 285);               // MIDI 108, 4186 Hz
  EXPECT_EQ(t[127], 1193180 / 25088);  // MIDI 139, 25087.7 Hz
  for (int i = 10; i < 128; ++i) EXPECT_LT(t[i], t[i - 1]);
}

TEST(NoteRouting, WithoutAnMpuEveryByteIsDroppedAfterItsWait) {
  PcConfig config;
  config.mpu401 = false;
  MusicRig rig(config);
  EXPECT_EQ(kv_mpu_uart_mode(), -1);  // AX = 0xFFFF
  kv_set_output_flags(0x10);
  rig.clear();
  const Ticks before = rig.m().now();
  kv_fm_note_on(1, 60, 100);
  EXPECT_EQ(rig.reads(0x331), 3 * 65535);
  EXPECT_TRUE(rig.written(0x330).empty());
  EXPECT_GE(rig.m().now() - before, 3 * 65535 * kIoCycleTicks);
}

TEST(NoteRouting, FlagsWithoutAnOutputBitHoldTheSongWhileItStaysBusy) {
  MusicRig rig;
  kv_set_output_flags(0x08);
  rig.play_midi(midi_file(0, 96, {Track().on(0, 0, 60).end(1000)}));
  rig.m().sti();
  rig.m().run_until(rig.m().now() + ticks_from_ms(100));
  EXPECT_EQ(rig.music().tick_in_beat, 0);
  EXPECT_EQ(kv_song_busy(), 1);
  kv_set_output_flags(0x0C);
  rig.m().run_until(rig.m().now() + ticks_from_ms(100));
  EXPECT_NEAR(rig.music().tick_in_beat, 50, 1);  // about 500 ticks a second
}

TEST(NoteRouting, EveryByteTheMpuTakesReachesTheOutputHook) {
  MusicRig rig;
  std::vector<std::uint8_t> seen;
  FarPtr hook = rig.m().code().add(0xD000, "mpu hook", [&](Regs& r) { seen.push_back(r.al()); });
  rig.call(70, 0, hook.offset, hook.segment);
  kv_mpu_uart_mode();
  kv_set_output_flags(0x10);
  kv_fm_note_on(3, 60, 90);
  EXPECT_EQ(seen, (Bytes{0x93, 60, 90}));
}
