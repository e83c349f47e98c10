// kova play with the files people have: WAV and VOC files in the forms
// programs write today play at their pitch and length on every path,
// converted to what the player takes (and said so on stderr); with
// --strict they go to the driver unchanged. Songs play whatever their name.
#include <gtest/gtest.h>

#include <cstdlib>

#include "pc/host/wav_file.h"
#include "support/sound_files.h"
#include "support/temp_folder.h"
#include "tests/driver/music_rig.h"
#include "tests/tools/cli_run.h"
#include "tests/tools/sound_check.h"
#include "tests/tools/wav_forms.h"

namespace kova {
namespace {

using test::Bytes;
using test::WavForm;

struct Variant {
  const char* name;
  WavForm form;
  double hz;
};

// A file kept at its own rate plays as 1000000 / (256 - time constant)
// gives it, a little sharp and short; one made 22727 Hz plays as recorded.
double speed_of(const Variant& v) { return v.form.rate > 22727 ? 1.0 : test::card_rate(v.form.rate) / v.form.rate; }

std::vector<Variant> variants() {
  WavForm list8{8000, 8, 1, false, false, {}, {}};
  list8.before.push_back({"LIST", test::list_info()});
  WavForm ext24{44100, 24, 2, false, false, {}, {}};
  ext24.extensible = true;
  ext24.after.push_back({"id3 ", Bytes(9, 0x20)});
  WavForm float32{48000, 32, 2, true, false, {}, {}};
  WavForm int32{11025, 32, 1, false, false, {}, {}};
  int32.before.push_back({"fact", {0x10, 0, 0, 0}});
  WavForm fast8{44100, 8, 1, false, false, {}, {}};
  return {
      {"8-bit with a LIST chunk", list8, 440.0},
      {"16-bit", WavForm{22050, 16, 1, false, false, {}, {}}, 440.0},
      {"16-bit stereo", WavForm{11025, 16, 2, false, false, {}, {}}, 660.0},
      {"24-bit stereo EXTENSIBLE", ext24, 440.0},
      {"32-bit", int32, 550.0},
      {"32-bit float stereo", float32, 440.0},
      {"8-bit at 44100 Hz", fast8, 440.0},
  };
}

TEST(KovaPlayConversion, WavFormsPlayAtTheirPitchAndLengthOnTheCard) {
  test::TempFolder dir;
  for (const Variant& v : variants()) {
    SCOPED_TRACE(v.name);
    dir.write("in.wav", test::wav_of(v.form, test::tone(v.hz, v.form.rate, 1.0)));
    auto r = test::run_cli(dir.path(), "play in.wav -o out.wav");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("converted to 8-bit mono"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    const test::Heard h = test::listen(read_wav_file(dir.str() + "/out.wav"));
    EXPECT_NEAR(h.hz, v.hz * speed_of(v), 3.0);
    EXPECT_NEAR(h.seconds, 1.0 / speed_of(v), 0.03);
    EXPECT_NEAR(h.peak, 0.6, 0.12);
  }
}

TEST(KovaPlayConversion, TheMixerAndTheSpeakerTakeTheSameFiles) {
  test::TempFolder dir;
  for (const Variant& v : variants()) {
    SCOPED_TRACE(v.name);
    dir.write("in.wav", test::wav_of(v.form, test::tone(v.hz, v.form.rate, 1.0)));
    for (const char* mode : {"--mixer", "--output speaker"}) {
      auto r = test::run_cli(dir.path(), std::string("play ") + mode + " in.wav -o out.wav");
      ASSERT_EQ(r.status, 0) << mode << ": " << r.err;
      const test::Heard h = test::listen(read_wav_file(dir.str() + "/out.wav"));
      // Both play the image's own rate (the mixer by its pitch step, in
      // steps of 1/256, the speaker at its tick rate).
      EXPECT_NEAR(h.hz, v.hz, v.hz * 0.01) << mode;
      EXPECT_NEAR(h.seconds, 1.0, 0.05) << mode;
    }
  }
}

TEST(KovaPlayConversion, StrictHandsTheFileOverUnchanged) {
  test::TempFolder dir;
  // 16-bit data read as 8-bit by the driver, as a DOS program would have it:
  // every byte a sample, so twice as long.
  dir.write("in.wav", test::wav_of(WavForm{11025, 16, 1, false, false, {}, {}}, test::tone(440.0, 11025, 0.5)));
  auto r = test::run_cli(dir.path(), "play --strict in.wav -o out.wav");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("converted"), std::string::npos) << r.err;
  const test::Heard h = test::listen(read_wav_file(dir.str() + "/out.wav"));
  EXPECT_NEAR(h.seconds, 2 * 0.5 * 11025 / test::card_rate(11025), 0.03);
  // A rate the DSP does not play is refused, not handed over.
  dir.write("fast.wav", test::wav_file(44100, test::sound_bytes(4000)));
  r = test::run_cli(dir.path(), "play --strict fast.wav -o out2.wav");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("has a sample rate of 44100 Hz, above the 22727 Hz the card plays"), std::string::npos)
      << r.err;
  EXPECT_FALSE(dir.exists("out2.wav"));
}

TEST(KovaPlayConversion, FallingRatesAreBandLimitedAndMoreBitsDithered) {
  test::TempFolder dir;
  // 15 kHz is above what 22727 Hz holds: filtered away, not folded back to 7.7 kHz.
  std::vector<double> high = test::tone(15000.0, 44100, 0.5);
  for (std::size_t i = 0; i < 882; ++i) {  // faded in and out over 20 ms: no click of its own
    const double fade = 0.5 - 0.5 * std::cos(M_PI * double(i) / 882);
    high[i] *= fade;
    high[high.size() - 1 - i] *= fade;
  }
  dir.write("high.wav", test::wav_of(WavForm{44100, 16, 1, false, false, {}, {}}, high));
  auto r = test::run_cli(dir.path(), "play high.wav -o out.wav");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_LT(test::listen(read_wav_file(dir.str() + "/out.wav")).peak, 0.03);

  // A tone of less than half an 8-bit step survives as a tone in the dither's
  // noise; rounded, it would be silence.
  dir.write("quiet.wav",
            test::wav_of(WavForm{22050, 16, 1, false, false, {}, {}}, test::tone(1000.0, 22050, 2.0, 0.003)));
  r = test::run_cli(dir.path(), "play quiet.wav -o out.wav");
  ASSERT_EQ(r.status, 0) << r.err;
  const WavData w = read_wav_file(dir.str() + "/out.wav");
  std::vector<std::int16_t> middle;
  for (std::size_t i = std::size_t(0.8 * w.rate); i < std::size_t(2.2 * w.rate); ++i)
    middle.push_back(std::int16_t(std::lround(w.samples[i] * 32767.0f)));
  const std::vector<double> power = test::power_spectrum(middle);
  const double bin_hz = double(w.rate) / double(power.size() * 2);
  const double expected = 1000.0 * test::card_rate(22050) / 22050;
  double at_tone = 0, total = 0;
  for (std::size_t i = 1; i < power.size(); ++i) {
    total += power[i];
    if (std::fabs(double(i) * bin_hz - expected) < 3 * bin_hz) at_tone += power[i];
  }
  EXPECT_GT(at_tone / total, 0.1) << "the tone stands out of the dither's noise";
}

TEST(KovaPlayConversion, VocBlocksOfTheNewerKindsPlay) {
  test::TempFolder dir;
  const double hz = 500.0;
  // Type 9: 16-bit mono at 22050 Hz.
  Bytes pcm16;
  for (double v : test::tone(hz, 22050, 0.5))
    test::append_le(pcm16, std::uint64_t(std::int64_t(std::lround(v * 32767))), 2);
  Bytes body9;
  test::append_le(body9, 22050, 4);
  body9.insert(body9.end(), {16, 1, 4, 0, 0, 0, 0, 0});
  body9.insert(body9.end(), pcm16.begin(), pcm16.end());
  // Type 8 and 1: 8-bit stereo at 11025 Hz.
  Bytes stereo;
  for (double v : test::tone(hz, 11025, 0.5))
    stereo.insert(stereo.end(), 2, std::uint8_t(std::lround(128 + v * 127)));
  const std::uint16_t tc16 = std::uint16_t(65536 - 256000000 / (2 * 11025));
  Bytes body8{std::uint8_t(tc16), std::uint8_t(tc16 >> 8), 0, 1};
  // A text block, then 8-bit mono at time constant 166, repeated: plays three times.
  Bytes mono;
  for (double v : test::tone(hz, 11025, 0.2)) mono.push_back(std::uint8_t(std::lround(128 + v * 127)));
  struct Case {
    const char* name;
    Bytes file;
    double seconds;
    double card_hz;
  } cases[] = {
      {"type 9 16-bit", test::voc_file({test::voc_block(9, body9)}), 0.5 * 22050 / test::card_rate(22050),
       hz * test::card_rate(22050) / 22050},
      {"type 8 stereo", test::voc_file({test::voc_block(8, body8), test::voc_sound(0, 0, stereo)}),
       0.5 * 11025 / test::card_rate(11025), hz * test::card_rate(11025) / 11025},
      {"text and repeat",
       test::voc_file({test::voc_block(5, {'h', 'i', 0}), test::voc_block(6, {2, 0}), test::voc_sound(166, 0, mono),
                       test::voc_block(7, {})}),
       3 * 0.2 * 11025 / 11111.1, hz * 11111.1 / 11025},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("in.voc", c.file);
    auto r = test::run_cli(dir.path(), "play in.voc -o out.wav");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("VOC blocks rewritten"), std::string::npos) << r.err;
    const test::Heard h = test::listen(read_wav_file(dir.str() + "/out.wav"));
    EXPECT_NEAR(h.hz, c.card_hz, 4.0);
    // Each new block starts the transfer anew: a few milliseconds between them.
    EXPECT_NEAR(h.seconds, c.seconds, 0.05);
  }
}

// Files sox writes, where sox is installed.
TEST(KovaPlayConversion, FilesSoxWritesPlay) {
  if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
  test::TempFolder dir;
  const char* forms[] = {"-r 8000 -b 8 -c 1", "-r 22050 -b 16 -c 1", "-r 44100 -b 16 -c 2", "-r 44100 -b 24 -c 2",
                         "-r 48000 -e floating-point -b 32 -c 1"};
  for (const char* form : forms) {
    SCOPED_TRACE(form);
    const std::string make =
        "cd '" + dir.str() + "' && sox -n " + form + " in.wav synth 1 sine 440 vol 0.6 2>/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    auto r = test::run_cli(dir.path(), "play in.wav -o out.wav");
    ASSERT_EQ(r.status, 0) << r.err;
    const test::Heard h = test::listen(read_wav_file(dir.str() + "/out.wav"));
    const double rate = std::atof(std::string(form).substr(3).c_str());
    const double played = test::card_rate(rate) > 1000000.0 / 44 ? 1000000.0 / 44 : test::card_rate(rate);
    const double heard = rate > 22727 ? 440.0 : 440.0 * played / rate;
    EXPECT_NEAR(h.hz, heard, 3.0);
    EXPECT_NEAR(h.seconds, rate > 22727 ? 1.0 : rate / played, 0.03);
  }
}

// A song is told by its content: a .kar, a MIDI named .bin, one in a RIFF
// RMID file or with a longer header all play as the plain file does.
TEST(KovaPlayConversion, SongsPlayUnderAnyNameAndWrapping) {
  test::TempFolder dir;
  const Bytes song = test::midi_file(0, 96, {test::Track().on(0, 0, 69).off(96, 0, 69).end()});
  dir.write("tune.mid", song);
  dir.write("karaoke.kar", song);
  dir.write("SONG.BIN", song);
  Bytes rmid;
  test::append_id(rmid, "RIFF");
  test::append_le(rmid, 4 + 8 + song.size(), 4);
  test::append_id(rmid, "RMID");
  test::append_chunk(rmid, "data", song);
  dir.write("tune.rmi", rmid);
  Bytes longer(song.size() + 2, 0);  // a header of 8 bytes: its last two unknown to the driver
  std::copy(song.begin(), song.begin() + 14, longer.begin());
  std::copy(song.begin() + 14, song.end(), longer.begin() + 16);
  longer[7] = 8;
  dir.write("long.mid", longer);
  ASSERT_EQ(test::run_cli(dir.path(), "play tune.mid -o plain.wav").status, 0);
  const Bytes plain = dir.read("plain.wav");
  for (const char* file : {"karaoke.kar", "SONG.BIN", "tune.rmi", "long.mid"}) {
    auto r = test::run_cli(dir.path(), std::string("play ") + file + " -o out.wav");
    ASSERT_EQ(r.status, 0) << file << ": " << r.err;
    EXPECT_EQ(dir.read("out.wav"), plain) << file;
  }
}

}  // namespace
}  // namespace kova
