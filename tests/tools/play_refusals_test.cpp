// What kova play refuses, through the real binary: every refusal names the
// file or the option and the reason, exits 1 (a file that cannot be
// played) or 2 (a usage error, found when the options are read), and a
// refused or failed run leaves no output behind and an existing one as it
// was.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/sound_files.h"
#include "support/temp_folder.h"
#include "tests/driver/music_rig.h"
#include "tests/tools/cli_run.h"

namespace kova {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

Bytes with(Bytes b, std::size_t at, std::initializer_list<std::uint8_t> bytes) {
  for (std::uint8_t x : bytes) b[at++] = x;
  return b;
}
Bytes cut(Bytes b, std::size_t size) {
  b.resize(size);
  return b;
}

// The files of the table, in one folder.
void write_files(const test::TempFolder& dir) {
  const Bytes good = test::wav_file(11025, test::sound_bytes(3000));
  dir.write("GOOD.WAV", good);
  dir.write("TEXT.WAV", std::string("not a sound at all"));
  dir.write("EMPTY.WAV", Bytes{});
  dir.write("PAL.COL", Bytes(768, 7));
  dir.write("CUT.WAV", cut(good, 1000));        // data says 3000 bytes
  dir.write("HEADER.WAV", cut(good, 30));       // cut inside the format chunk
  dir.write("ALIGN.WAV", with(good, 32, {4}));  // frames of 4 bytes for 8-bit mono
  dir.write("ADPCM.WAV", with(good, 20, {2}));  // Microsoft ADPCM
  dir.write("RATE0.WAV", test::wav_file(0, test::sound_bytes(100)));
  dir.write("RATE5.WAV", test::wav_file(5, test::sound_bytes(100)));
  dir.write("RATE16.WAV", test::wav_file(16, test::sound_bytes(100)));
  dir.write("RATE2K.WAV", test::wav_file(2000, test::sound_bytes(100)));
  dir.write("BIG.WAV", test::wav_file(11025, test::sound_bytes(70000)));
  const Bytes voc = test::voc_file({test::voc_sound(166, 0, test::sound_bytes(2000))});
  dir.write("CUT.VOC", cut(voc, 500));
  dir.write("TYPE12.VOC", test::voc_file({test::voc_block(12, {1, 2, 3})}));
  dir.write("TEXT.VOC", test::voc_file({test::voc_block(5, {'h', 'i', 0})}));
  dir.write("PACK7.VOC", test::voc_file({test::voc_sound(166, 7, test::sound_bytes(100))}));
  dir.write("ALAW.VOC", test::voc_file({test::voc_block(9, {0x40, 0x1F, 0, 0, 8, 1, 6, 0, 0, 0, 0, 0, 1, 2})}));
  dir.write("ADPCM.VOC", test::voc_file({test::voc_sound(166, 1, test::sound_bytes(100))}));
  const Bytes song = test::midi_file(0, 96, {test::Track().on(0, 0, 60).off(96, 0, 60).end()});
  dir.write("SONG.MID", song);
  dir.write("F2.MID", test::midi_file(2, 96, {test::Track().on(0, 0, 60).end(10)}));
  dir.write("CUT.MID", cut(song, song.size() - 3));
  dir.write("NOEND.MID", test::midi_file(0, 96, {test::Track().on(0, 0, 60).off(96, 0, 60)}));
  dir.write("SMPTE.MID", with(song, 12, {0xE7, 0x28}));
  dir.write("HUGE.MID", [&] {
    test::Track t;
    for (int i = 0; i < 20000; ++i) t.on(1, 0, 60).off(1, 0, 60);
    return test::midi_file(0, 96, {t.end()});
  }());
  Bytes cmf(40, 0);
  cmf[0] = 'C', cmf[1] = 'T', cmf[2] = 'M', cmf[3] = 'F', cmf[8] = 40, cmf[12] = 10;
  cmf.insert(cmf.end(), {0x00, 0xFF, 0x2F, 0x00});
  dir.write("SLOW.CMF", cmf);
  dir.write("NOTBANK.IBK", Bytes(3000, 0));
  dir.write("CUT.IBK", cut(with(Bytes(3000, 0), 0, {'I', 'B', 'K', 0x1A}), 100));
  dir.write("NOT.SBI", Bytes(60, 0));
}

TEST(KovaPlayRefuses, EveryRefusalNamesTheReasonAndLeavesNothing) {
  test::TempFolder dir;
  write_files(dir);
  struct Case {
    std::string args;
    int status;
    std::string says;
  };
  const Case cases[] = {
      // Files that are no sound, or cannot be played as what they are.
      {"TEXT.WAV", 1, "'TEXT.WAV' is no file kova knows, not a sound or a song"},
      {"EMPTY.WAV", 1, "'EMPTY.WAV' is empty"},
      {"PAL.COL", 1, "'PAL.COL' is a palette file (COL), not a sound or a song"},
      {"MISSING.WAV", 1, "'MISSING.WAV': no such file"},
      {"CUT.WAV", 1, "'CUT.WAV' is cut short: its data chunk says 3000 bytes and the file holds 956"},
      {"--mixer CUT.WAV", 1, "'CUT.WAV' is cut short: its data chunk says 3000 bytes and the file holds 956"},
      {"--output speaker CUT.WAV", 1, "'CUT.WAV' is cut short"},
      {"HEADER.WAV", 1, "'HEADER.WAV' is cut short: its 'fmt ' chunk says 16 bytes and the file holds 10"},
      {"ALIGN.WAV", 1, "'ALIGN.WAV' has frames of 4 bytes, where 8-bit mono takes 1"},
      {"ADPCM.WAV", 1, "'ADPCM.WAV' is compressed (Microsoft ADPCM); only PCM plays"},
      {"RATE0.WAV", 1, "'RATE0.WAV' has a sample rate of 0 Hz, below the 3906 Hz the card plays"},
      {"RATE5.WAV --output speaker", 1, "'RATE5.WAV' has a sample rate of 5 Hz, below the 16 Hz the speaker plays"},
      {"--mixer RATE5.WAV", 1, "'RATE5.WAV' has a sample rate of 5 Hz, below the 16 Hz the mixer plays"},
      {"RATE2K.WAV", 1, "'RATE2K.WAV' has a sample rate of 2000 Hz, below the 3906 Hz the card plays"},
      {"BIG.WAV --output speaker", 1,
       "'BIG.WAV' makes an image of 70044 bytes; the speaker plays images of at most 65536"},
      {"--mixer BIG.WAV", 1, "'BIG.WAV' holds 70000 bytes of 8-bit sound; the mixer plays images of at most 65535"},
      {"CUT.VOC", 1, "'CUT.VOC' is cut short: a block of type 1 says 2002 bytes"},
      {"TYPE12.VOC", 1, "'TYPE12.VOC' has a block of type 12, which is no VOC block"},
      {"TEXT.VOC", 1, "'TEXT.VOC' has no sound block to play"},
      {"PACK7.VOC", 1, "'PACK7.VOC' has a sound block packed as 7, which the card does not know"},
      {"ALAW.VOC", 1, "'ALAW.VOC' is compressed (A-law)"},
      {"--mixer RATE16.WAV --pitch 128", 1,
       "'RATE16.WAV': at 16 Hz its step through the image at pitch 128 rounds to 0"},
      {"--mixer ADPCM.VOC", 1, "'ADPCM.VOC' is packed (ADPCM); the mixer plays 8-bit sound only"},
      {"F2.MID", 1, "'F2.MID' is of format 2; the driver plays formats 0 and 1"},
      {"CUT.MID", 1, "'CUT.MID' is cut short: track 1 says"},
      {"NOEND.MID", 1, "'NOEND.MID' track 1 ends without an end-of-track event"},
      {"SMPTE.MID", 1, "'SMPTE.MID' counts time in SMPTE frames"},
      {"HUGE.MID", 1, "'HUGE.MID' is 160026 bytes; the driver plays songs of up to 65520 bytes"},
      {"SLOW.CMF", 1, "'SLOW.CMF' plays 10 ticks a second; the PC's timer takes 19 or more"},
      {"SONG.MID --bank NOTBANK.IBK", 1, "'NOTBANK.IBK' is not an IBK bank"},
      {"SONG.MID --bank CUT.IBK", 1, "'CUT.IBK' is cut short"},
      {"SONG.MID --instrument 5=NOT.SBI", 1, "'NOT.SBI' is not an SBI instrument"},
      {"GOOD.WAV --no-sound-card", 1, "no Sound Blaster answered"},
      {"--mixer GOOD.WAV --pitch 128 --no-sound-card", 1, "no Sound Blaster answered"},
      // Usage errors, found as the options are read: exit status 2.
      {"", 2, "give a file to play"},
      {"GOOD.WAV GOOD.WAV", 2, "give one file to play"},
      {"GOOD.WAV --frobnicate", 2, "unknown option '--frobnicate'"},
      {"GOOD.WAV --seconds 0", 2, "--seconds takes a number of seconds above 0"},
      {"GOOD.WAV --seconds", 2, "--seconds takes a number of seconds above 0, not '-o'"},
      {"GOOD.WAV --strict=yes", 2, "option '--strict' takes no value"},
      {"GOOD.WAV --output speaker --tick-rate 1", 2, "--tick-rate takes a whole number of ticks a second from 4661"},
      {"GOOD.WAV --output opl3", 2, "--output takes dsp or speaker for a sound file"},
      {"SONG.MID --output dsp", 2, "--output takes fm, mpu or speaker for a song"},
      {"GOOD.WAV --tick-rate 22050", 2, "--tick-rate does not go with a VOC or WAV file"},
      {"GOOD.WAV --bank NOTBANK.IBK", 2, "--bank does not go with a VOC or WAV file"},
      {"GOOD.WAV --pitch 60", 2, "--pitch does not go with a VOC or WAV file"},
      {"SONG.MID --pitch 60", 2, "--pitch does not go with a song"},
      {"SONG.MID --midi-capture x.mid", 2, "--midi-capture goes with --output mpu"},
      {"SONG.MID --speaker-channel 3", 2, "--speaker-channel goes with --output speaker"},
      {"SONG.MID --loops 0", 2, "--loops takes a count from 1 to 1000"},
      {"SONG.MID --instrument 200=NOT.SBI", 2, "--instrument takes SLOT=FILE.SBI with SLOT 0 to 127"},
      {"--raw GOOD.WAV", 2, "--raw needs --rate R"},
      {"--raw --rate 100 GOOD.WAV", 2, "--rate takes a sample rate the card plays, 3906 to 22727 Hz"},
      {"--raw --rate 8000 --pack 4 GOOD.WAV", 2, "--pack takes 0 (8-bit), 1 (4-bit)"},
      {"--mixer GOOD.WAV --pitch 5", 2, "--pitch takes a note number from 9 to 120"},
      {"--mixer GOOD.WAV --volume 64", 2, "--volume takes 0 to 63"},
      {"--mixer GOOD.WAV --raw --rate 8000", 2, "--raw does not go with the sample mixer"},
      {"--mixer GOOD.WAV GOOD.WAV GOOD.WAV GOOD.WAV GOOD.WAV GOOD.WAV GOOD.WAV GOOD.WAV GOOD.WAV", 2,
       "1 to 8 files"},
      {"GOOD.WAV --sb-irq 4", 2, "--sb-irq takes 2, 3, 5, 7 or 10"},
      {"SONG.MID --sb-port 300", 2, "--sb-port takes a port from 210 to 2F0"},
  };
  dir.write("KEEP.WAV", std::string("the person's own file"));
  for (const Case& c : cases) {
    for (const char* out : {"NEW.WAV", "KEEP.WAV"}) {
      const auto before = std::distance(fs::directory_iterator(dir.path()), {});
      auto r = test::run_cli(dir.path(), "play " + c.args + " -o " + out);
      EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
      EXPECT_EQ(r.err.rfind("kova play: ", 0), 0u) << c.args << ": " << r.err;
      EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
      EXPECT_EQ(r.out, "") << c.args;
      EXPECT_FALSE(dir.exists("NEW.WAV")) << c.args;
      fs::remove(dir.path() / "NEW.WAV");
      const Bytes kept = dir.read("KEEP.WAV");
      EXPECT_EQ(std::string(kept.begin(), kept.end()), "the person's own file") << c.args;
      EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), before) << c.args << ": a file was left";
    }
  }
}

}  // namespace
}  // namespace kova
