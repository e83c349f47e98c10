// FM voices and instruments, observed as the OPL2 register writes the
// driver makes and the voice records it keeps.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <numeric>

#include "driver/fm/gm_patches.h"
#include "tests/driver/music_rig.h"

using namespace kova;
using namespace kova::test;
using driver::kVoiceUnassigned;

TEST(FmVoices, TenNotesFillNineVoicesOrSixInRhythmMode) {
  for (bool rhythm : {false, true}) {
    MusicRig rig;
    if (rhythm) rig.controller(0, 103, 1);
    rig.clear();
    for (int i = 0; i < 10; ++i) rig.note_on(0, 40 + i);
    std::vector<int> expected(rhythm ? 6 : 9);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(rig.keyed_on(), expected) << (rhythm ? "rhythm mode" : "melodic mode");
    if (rhythm) {
      for (int v = 6; v < 9; ++v) EXPECT_EQ(rig.fm().voices[v].voice_channel, driver::kVoiceRhythm);
    }
  }
}

TEST(FmVoices, SameNoteTwiceReleasesTheLowerVoiceFirst) {
  MusicRig rig;
  rig.note_on(2, 60);
  rig.note_on(2, 60);
  rig.clear();
  rig.note_off(2, 60);
  EXPECT_EQ(rig.keyed_off(), std::vector<int>{0});
  EXPECT_EQ(rig.fm().voices[0].voice_note, 0);
  EXPECT_EQ(rig.fm().voices[1].voice_note, 48);
  rig.clear();
  rig.note_off(2, 61);  // not sounding: nothing happens
  EXPECT_TRUE(rig.opl().empty());
}

TEST(FmVoices, ReleasedVoiceIsTakenAgainWithoutReloadingUntilTheProgramChanges) {
  MusicRig rig;
  rig.note_on(5, 60);
  EXPECT_EQ(rig.instrument_writes(), 9);  // the instrument's registers but the two levels
  rig.note_off(5, 60);
  EXPECT_EQ(rig.fm().voices[0].voice_channel, 5);
  EXPECT_EQ(rig.fm().voices[0].voice_program, 0);

  rig.clear();
  rig.note_on(5, 62);
  EXPECT_EQ(rig.keyed_on(), std::vector<int>{0});
  EXPECT_EQ(rig.instrument_writes(), 0);
  rig.note_off(5, 62);

  kv_fm_program(5, 24);
  rig.clear();
  rig.note_on(5, 64);
  EXPECT_EQ(rig.keyed_on(), std::vector<int>{0});
  const auto w = rig.opl();
  ASSERT_GE(w.size(), 14u);
  // Program 24's record goes into voice 0's operators 0x00/0x03, in table order.
  const std::vector<OplWrite> load = {{0x20, 0x31}, {0x23, 0x21}, {0x40, 0x16}, {0x43, 0x14},
                                      {0x60, 0x73}, {0x63, 0x80}, {0x80, 0x8E}, {0x83, 0x9E},
                                      {0xE0, 0x00}, {0xE3, 0x00}, {0xC0, 0x0E}};
  EXPECT_EQ(std::vector<OplWrite>(w.begin(), w.begin() + 11), load);
  EXPECT_EQ(rig.fm().voices[0].voice_program, 24);
  EXPECT_EQ(rig.fm().voices[0].carrier_level, 0x14);
}

// Which voice a note takes, and whether the instrument is loaded into it:
// only when the voice does not already hold the channel's program. A voice
// taken from another channel is loaded even when that channel used the
// same program, since taking it leaves it with no program.
TEST(FmVoices, AnInstrumentIsLoadedExactlyWhenTheVoiceDoesNotHoldTheChannelsProgram) {
  auto release_one = [](MusicRig& rig) {
    rig.note_on(0, 60);
    rig.note_off(0, 60);
  };
  auto fill_channel_0_and_free_voice_4 = [](MusicRig& rig) {
    for (int note = 40; note < 49; ++note) rig.note_on(0, note);
    rig.note_off(0, 44);
  };
  struct Case {
    const char* name;
    std::function<void(MusicRig&)> before;
    int channel, voice, loads;
  } cases[] = {
      {"an unassigned voice", [](MusicRig&) {}, 0, 0, 9},
      {"the channel's own released voice", release_one, 0, 0, 0},
      {"the channel's own voice after a program change",
       [&](MusicRig& rig) {
         release_one(rig);
         kv_fm_program(0, 24);
       },
       0, 0, 9},
      {"an unassigned voice before another channel's free one", release_one, 1, 1, 9},
      {"another channel's voice, the same program", fill_channel_0_and_free_voice_4, 1, 4, 9},
      {"another channel's voice, another program",
       [&](MusicRig& rig) {
         fill_channel_0_and_free_voice_4(rig);
         kv_fm_program(1, 24);
       },
       1, 4, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MusicRig rig;
    c.before(rig);
    rig.clear();
    rig.note_on(c.channel, 70);
    EXPECT_EQ(rig.keyed_on(), std::vector<int>{c.voice});
    EXPECT_EQ(rig.instrument_writes(), c.loads);
    EXPECT_EQ(rig.fm().voices[std::size_t(c.voice)].voice_channel, c.channel);
    // The note-off finds the voice under its new channel.
    rig.clear();
    rig.note_off(c.channel, 70);
    EXPECT_EQ(rig.keyed_off(), std::vector<int>{c.voice});
  }
}

TEST(FmVoices, Note69SoundsOnFNumber577InBlock4) {
  MusicRig rig;
  rig.note_on(0, 69);
  const auto w = rig.opl();
  ASSERT_GE(w.size(), 3u);
  // After the instrument: frequency low byte, key/block/high bits, carrier level.
  EXPECT_EQ(w[w.size() - 3], (OplWrite{0xA0, 577 & 0xFF}));
  EXPECT_EQ(w[w.size() - 2], (OplWrite{0xB0, 0x20 | (4 << 2) | (577 >> 8)}));
  EXPECT_EQ(rig.fm().voices[0].voice_note, 57);
  rig.clear();
  rig.note_off(0, 69);
  EXPECT_EQ(rig.opl()[1], (OplWrite{0xB0, (4 << 2) | (577 >> 8)}));
}

TEST(FmVoices, PitchOffsetsMoveTheFNumberByFractionsOfA22UnitSemitone) {
  struct Case {
    int controller, value, fnum;
  } cases[] = {
      {105, 64, 577 - 11},   // half a semitone down: (64 * 44) >> 8 = 11
      {105, 127, 577 - 21},  // (127 * 44) >> 8 = 21
      {104, 64, 577 + 11},   // upward by the same step
      {104, 0, 577},         // 0x80: upward by nothing
  };
  for (const Case& c : cases) {
    MusicRig rig;
    rig.controller(0, c.controller, c.value);
    rig.clear();
    rig.note_on(0, 69);
    const auto w = rig.opl();
    const int fnum = w[w.size() - 3].value | ((w[w.size() - 2].value & 3) << 8);
    EXPECT_EQ(fnum, c.fnum) << "controller " << c.controller << " value " << c.value;
  }
}

TEST(FmVoices, CarrierLevelFollowsTheChannelVolume) {
  // Program 0 has car_level 0x12: key-scale bits 0, attenuation 18.
  struct Case {
    int volume, written;
  } cases[] = {
      {127, 18},                     // the instrument's own attenuation
      {100, 18},                     // volumes from 95 up sound the same as 127
      {32, 62 - ((45 * 128) >> 8)},  // 40
      {0, 62 - ((45 * 64) >> 8)},    // 51: still audible
  };
  for (const Case& c : cases) {
    MusicRig rig;
    rig.controller(0, 7, c.volume);
    rig.clear();
    rig.note_on(0, 69);
    EXPECT_EQ(rig.opl().back(), (OplWrite{0x43, std::uint8_t(c.written)})) << "volume " << c.volume;
  }
}

TEST(FmVoices, NotesWhoseBlockDoesNotFitAreDropped) {
  MusicRig rig;
  for (int note : {0, 12, 109, 127}) rig.note_on(0, note);  // transposed 244, 0, 97, 115
  rig.note_off(0, 12);
  EXPECT_TRUE(rig.opl().empty());
  rig.note_on(0, 13);
  rig.note_on(0, 108);
  EXPECT_EQ(rig.keyed_on(), (std::vector<int>{0, 1}));
}

TEST(FmVoices, SbiReplacesOneSlotWhenItsSignatureIsSb) {
  MusicRig rig;
  std::vector<std::uint8_t> sbi(52, 0);
  sbi[0] = 'S';
  sbi[1] = 'B';
  sbi[2] = 'I';
  sbi[3] = 0x1A;
  for (int i = 0; i < 11; ++i) sbi[36 + i] = std::uint8_t(0xA0 + i);
  const driver::FmInstrument wanted = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA};

  rig.note_on(0, 60);  // voice 0 holds program 0 (loaded before the replacement)
  FarPtr image = rig.put(sbi);
  rig.call(15, 0, 0, image.segment, image.offset);
  EXPECT_EQ(rig.fm().fm_instruments[0], wanted);
  rig.call(15, 0, 127, image.segment, image.offset);
  EXPECT_EQ(rig.fm().fm_instruments[127], wanted);
  // A voice that already holds program 0 keeps its registers until it reloads.
  rig.note_off(0, 60);
  rig.clear();
  rig.note_on(0, 60);
  EXPECT_EQ(rig.instrument_writes(), 0);

  const driver::FmInstrumentTable before = rig.fm().fm_instruments;
  rig.call(15, 0, 128, image.segment, image.offset);     // no slot 128
  rig.call(15, 0, 0xFFFF, image.segment, image.offset);  // slot -1 sign-extended
  sbi[1] = 'C';
  image = rig.put(sbi);
  rig.call(15, 0, 5, image.segment, image.offset);
  EXPECT_EQ(rig.fm().fm_instruments, before);
}

TEST(FmVoices, IbkBankReplacesAll128Instruments) {
  MusicRig rig;
  std::vector<std::uint8_t> ibk(4 + 16 * 128 + 9 * 128, 0xEE);
  for (int p = 0; p < 128; ++p)
    for (int i = 0; i < 16; ++i) ibk[std::size_t(4 + 16 * p + i)] = std::uint8_t(p + i);
  FarPtr image = rig.put(ibk, FarPtr(0x3000, 3));
  EXPECT_EQ(rig.call(57, 0, 0, image.segment, image.offset), 0);
  for (int p : {0, 63, 127})
    for (int i = 0; i < 11; ++i) EXPECT_EQ(rig.fm().fm_instruments[p][i], std::uint8_t(p + i));
}

TEST(FmVoices, ResetAndSilence) {
  MusicRig rig;
  for (int n = 0; n < 3; ++n) rig.note_on(n, 60);
  rig.clear();
  rig.fm().fm_silence();
  std::vector<OplWrite> expected;
  expected.reserve(18);
  for (int v = 0; v < 9; ++v) expected.push_back({std::uint8_t(0xA0 + v), 0});
  for (int v = 0; v < 9; ++v) expected.push_back({std::uint8_t(0xB0 + v), 0});
  EXPECT_EQ(rig.opl(), expected);
  EXPECT_EQ(rig.fm().voices[2].voice_note, 48);  // the records stay

  rig.controller(3, 7, 40);
  kv_fm_program(3, 9);
  rig.controller(3, 105, 9);
  rig.clear();
  rig.fm().fm_reset();
  const auto w = rig.opl();
  ASSERT_EQ(w.size(), 2u + 9 * 11);
  EXPECT_EQ(w[0], (OplWrite{0x00, 0x00}));
  EXPECT_EQ(w[1], (OplWrite{0xBD, 0xC0}));
  EXPECT_EQ(rig.fm().channels[3].channel_program, 0);
  EXPECT_EQ(rig.fm().channels[3].pitch_offset, 0);
  EXPECT_EQ(rig.fm().channels[3].channel_volume, 40);
  for (const auto& v : rig.fm().voices) {
    EXPECT_EQ(v.voice_channel, kVoiceUnassigned);
    EXPECT_EQ(v.voice_note, 0);
  }
}

TEST(FmVoices, BuiltInSetIsTheDesignedOneWithTheFixedRows) {
  const driver::FmInstrumentTable& t = driver::builtin_fm_instruments();
  const std::map<int, driver::FmInstrument> fixed = {
      {0, {0x01, 0x01, 0x4F, 0x12, 0xF1, 0xD3, 0x50, 0x7C, 0x00, 0x00, 0x06}},
      {4, {0x32, 0x01, 0x92, 0x8F, 0xFF, 0xFF, 0x11, 0x13, 0x00, 0x00, 0x0A}},
      {24, {0x31, 0x21, 0x16, 0x14, 0x73, 0x80, 0x8E, 0x9E, 0x00, 0x00, 0x0E}},
      {40, {0x11, 0xE4, 0x03, 0x52, 0x82, 0xF0, 0x97, 0xF2, 0x00, 0x00, 0x08}},
      {127, {0x24, 0x31, 0x54, 0x10, 0x55, 0x50, 0xFD, 0x2D, 0x00, 0x00, 0x0E}},
  };
  for (int p = 0; p < 128; ++p) {
    driver::FmInstrument designed;
    std::copy(std::begin(driver::kGeneralMidiPatches[p].data), std::end(driver::kGeneralMidiPatches[p].data),
              designed.begin());
    const auto it = fixed.find(p);
    EXPECT_EQ(t[std::size_t(p)], it == fixed.end() ? designed : it->second) << "program " << p;
  }
  MusicRig rig;
  EXPECT_EQ(rig.fm().fm_instruments, t);
}
