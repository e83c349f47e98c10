// MIDI channel messages on the FM synthesizer: transposition, controllers,
// program changes and rhythm mode, observed as OPL2 writes and records.
#include <gtest/gtest.h>

#include "tests/driver/music_rig.h"

using namespace kova;
using namespace kova::test;

namespace {
// Writes to register 0xBD, in order.
std::vector<std::uint8_t> bd_writes(MusicRig& rig) {
  std::vector<std::uint8_t> out;
  for (const OplWrite& w : rig.opl())
    if (w.reg == 0xBD) out.push_back(w.value);
  return out;
}
}  // namespace

TEST(FmChannelMessages, RhythmModeSetsUpThePercussionVoices) {
  MusicRig rig;
  rig.note_on(0, 60);  // voice 6-8 records are taken whatever they hold
  rig.clear();
  rig.controller(0, 103, 1);
  const auto w = rig.opl();
  ASSERT_EQ(w.size(), 1u + 59 + 2);
  EXPECT_EQ(w.front(), (OplWrite{0xBD, 0xE0}));
  EXPECT_EQ(w[w.size() - 2], (OplWrite{0xBD, 0xE0}));
  EXPECT_EQ(w.back(), (OplWrite{0x08, 0x00}));
  // The percussion channels' fixed pitches: F-numbers 312, 515, 343 in block 2, keys up.
  std::uint8_t reg[256] = {};
  for (const OplWrite& x : w) reg[x.reg] = x.value;
  EXPECT_EQ(reg[0xA6] | ((reg[0xB6] & 3) << 8), 312);
  EXPECT_EQ(reg[0xA7] | ((reg[0xB7] & 3) << 8), 515);
  EXPECT_EQ(reg[0xA8] | ((reg[0xB8] & 3) << 8), 343);
  for (int r : {0xB6, 0xB7, 0xB8}) EXPECT_EQ(reg[r] & 0x3C, 2 << 2);
  EXPECT_EQ(rig.fm().rhythm_flag, 1);
  EXPECT_EQ(rig.fm().rhythm_shadow, 0xE0);

  rig.clear();
  rig.controller(0, 103, 0);
  EXPECT_EQ(rig.opl(), (std::vector<OplWrite>{{0xBD, 0xC0}}));
  EXPECT_EQ(rig.fm().rhythm_flag, 0);
  for (int v = 6; v < 9; ++v) EXPECT_EQ(rig.fm().voices[v].voice_channel, driver::kVoiceUnassigned);
}

TEST(FmChannelMessages, PercussionNotesToggleTheirKeyBits) {
  MusicRig rig;
  rig.controller(0, 103, 1);

  rig.clear();  // note-on and note-off of 36: bass drum keyed, then released
  rig.note_on(9, 36);
  rig.note_off(9, 36);
  EXPECT_EQ(bd_writes(rig), (std::vector<std::uint8_t>{0xF0, 0xE0}));

  rig.clear();  // two note-ons of 36 toggle on and off again
  rig.note_on(9, 36);
  rig.note_on(9, 36);
  EXPECT_EQ(bd_writes(rig), (std::vector<std::uint8_t>{0xF0, 0xE0}));

  rig.clear();  // 35 and 36 share the bass drum: the second releases it
  rig.note_on(9, 35);
  rig.note_on(9, 36);
  EXPECT_EQ(bd_writes(rig), (std::vector<std::uint8_t>{0xF0, 0xE0}));

  rig.clear();  // channel 12 is the snare drum whatever the note; velocity 0 toggles too
  rig.note_on(12, 100);
  rig.note_on(12, 5, 0);
  EXPECT_EQ(bd_writes(rig), (std::vector<std::uint8_t>{0xE8, 0xE0}));

  rig.clear();  // channel-9 notes are not transposed; outside 35..68 they are ignored
  rig.note_on(9, 42);
  rig.note_on(9, 34);
  rig.note_on(9, 69);
  EXPECT_EQ(rig.opl(), (std::vector<OplWrite>{{0xBD, 0xE1}}));

  rig.clear();  // other channels are transposed and play on voices 0-5
  rig.note_on(10, 69);
  EXPECT_EQ(rig.keyed_on(), std::vector<int>{0});
  EXPECT_EQ(rig.fm().voices[0].voice_note, 57);
}

TEST(FmChannelMessages, ProgramChangesInRhythmMode) {
  MusicRig rig;
  rig.controller(0, 103, 1);
  rig.clear();
  kv_fm_program(13, 7);
  rig.music().midi_event_out(0xCD, 8, 0);
  kv_fm_program(10, 40);
  EXPECT_EQ(rig.fm().channels[13].channel_program, 0);
  EXPECT_EQ(rig.fm().channels[10].channel_program, 40);
  EXPECT_TRUE(rig.opl().empty());  // loaded only when a note takes a voice

  kv_fm_program(3, 200);  // no program 200
  kv_fm_program(16, 5);   // no channel 16
  EXPECT_EQ(rig.fm().channels[3].channel_program, 0);
  for (int c = 0; c < 16; ++c) {
    if (c == 10) continue;
    EXPECT_EQ(rig.fm().channels[c].channel_program, 0) << c;
  }
}

TEST(FmChannelMessages, MessagesThatChangeNothing) {
  MusicRig rig;
  rig.note_on(1, 60);
  const auto voices = rig.fm().voices;
  const auto channels = rig.fm().channels;
  const auto shadow = rig.fm().rhythm_shadow;
  rig.clear();
  rig.controller(1, 103, 2);                     // neither on nor off
  rig.controller(1, 64, 127);                    // a controller the driver does not know
  rig.music().midi_event_out(0xA1, 60, 50);      // key pressure
  rig.music().midi_event_out(0xD1, 50, 0);       // channel pressure
  rig.music().midi_event_out(0xE1, 0x00, 0x7F);  // pitch bend
  EXPECT_TRUE(rig.opl().empty());
  EXPECT_EQ(rig.fm().rhythm_shadow, shadow);
  EXPECT_EQ(rig.fm().rhythm_flag, 0);
  for (int v = 0; v < 9; ++v) EXPECT_EQ(rig.fm().voices[v].voice_note, voices[v].voice_note);
  for (int c = 0; c < 16; ++c) {
    EXPECT_EQ(rig.fm().channels[c].channel_volume, channels[c].channel_volume);
    EXPECT_EQ(rig.fm().channels[c].pitch_offset, channels[c].pitch_offset);
  }
}

TEST(FmChannelMessages, Controller123KeysOffTheChannelsVoices) {
  MusicRig rig;
  rig.note_on(4, 60);
  rig.note_on(5, 62);
  rig.note_on(4, 64);
  rig.clear();
  rig.controller(4, 123, 0);
  EXPECT_EQ(rig.opl(), (std::vector<OplWrite>{{0xA0, 0}, {0xB0, 0}, {0xA2, 0}, {0xB2, 0}}));
  EXPECT_EQ(rig.fm().voices[0].voice_note, 0);
  EXPECT_EQ(rig.fm().voices[1].voice_note, 50);
  EXPECT_EQ(rig.fm().voices[2].voice_note, 0);
}

TEST(FmChannelMessages, SpeakerRoutingKeepsTheFmRecordsCurrent) {
  MusicRig rig;
  kv_set_output_flags(0x06);
  rig.note_on(0, 69);
  rig.note_on(3, 72);
  rig.controller(0, 7, 33);
  kv_fm_program(0, 12);
  rig.note_off(0, 69);
  EXPECT_TRUE(rig.opl().empty());
  for (const auto& v : rig.fm().voices) EXPECT_EQ(v.voice_note, 0);
  EXPECT_EQ(rig.fm().channels[0].channel_volume, 33);
  EXPECT_EQ(rig.fm().channels[0].channel_program, 12);
  // The speaker channel's note went to timer channel 2.
  EXPECT_EQ(rig.written(0x43), std::vector<std::uint8_t>{0xB6});
  EXPECT_EQ(rig.written(0x42), (std::vector<std::uint8_t>{2711 & 0xFF, 2711 >> 8}));
}
