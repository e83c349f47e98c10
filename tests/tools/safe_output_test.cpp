// Outputs of every command that writes, as a person meets them: an output
// that is an input is refused before anything is opened (by any name), a
// link is written through, a device is written directly, '-' is standard
// output, and a failed run leaves an existing file as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "pc/host/wav_file.h"
#include "support/sound_files.h"
#include "support/temp_folder.h"
#include "tests/driver/music_rig.h"
#include "tests/tools/cli_run.h"

namespace kova {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

class SafeOutput : public ::testing::Test {
 protected:
  SafeOutput() {
    dir.write("IN.WAV", test::wav_file(11025, test::sound_bytes(4000)));
    dir.write("SONG.MID", test::midi_file(0, 96, {test::Track().on(0, 0, 69).off(96, 0, 69).end()}));
    dir.write("A.TXT", std::string("a"));
    dir.write("STANDARD.COL", Bytes(768, 9));
    dir.write("IMG.PIX", Bytes{1, 0, 1, 0, 5});
    dir.write("T.TRC", std::string("0 20 01\n"));
    fs::create_symlink("IN.WAV", dir.path() / "link.wav");
    fs::create_hard_link(dir.path() / "IN.WAV", dir.path() / "hard.wav");
  }
  test::TempFolder dir;
};

TEST_F(SafeOutput, AnOutputThatIsAnInputIsRefusedBeforeAnythingIsOpened) {
  const Bytes in = dir.read("IN.WAV"), song = dir.read("SONG.MID");
  const char* cases[] = {
      "play IN.WAV -o IN.WAV",
      "play IN.WAV -o ./IN.WAV",
      "play IN.WAV -o link.wav",
      "play IN.WAV -o hard.wav",
      "play link.wav -o hard.wav",
      "play --mixer A.TXT IN.WAV -o IN.WAV",
      "play SONG.MID --output mpu -o out.wav --midi-capture SONG.MID",
      "play SONG.MID --output mpu -o out.wav --midi-capture out.wav",
      "play IN.WAV --raw --rate 8000 -o IN.WAV",
      "record IN.WAV --rate 8000 --seconds 1 --input link.wav",
      "pack link.wav A.TXT IN.WAV",
      "pix to-png IMG.PIX IMG.PIX --palette STANDARD.COL",
      "pix to-png IMG.PIX STANDARD.COL --palette STANDARD.COL",
      "pal to-png STANDARD.COL STANDARD.COL",
      "opl-render T.TRC T.TRC",
  };
  for (const char* args : cases) {
    auto r = test::run_cli(dir.path(), args);
    EXPECT_EQ(r.status, 2) << args << ": " << r.err;
    EXPECT_TRUE(r.err.find("is the input") != std::string::npos ||
                r.err.find("the same output file") != std::string::npos)
        << args << ": " << r.err;
    EXPECT_EQ(dir.read("IN.WAV"), in) << args;
    EXPECT_EQ(dir.read("SONG.MID"), song) << args;
    EXPECT_FALSE(dir.exists("out.wav")) << args;
  }
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.wav"));
}

TEST_F(SafeOutput, AFailedRunLeavesNoFileAndAnExistingOneUntouched) {
  dir.write("RATE0.WAV", test::wav_file(0, test::sound_bytes(100)));
  dir.write("OLD.WAV", std::string("the old take"));
  const char* cases[] = {
      "play IN.WAV --no-sound-card -o OUT",
      "play RATE0.WAV -o OUT",
      "play --output speaker RATE0.WAV -o OUT",
      "play --mixer IN.WAV --no-sound-card -o OUT",
      "record OUT --rate 8000 --seconds 1 --no-sound-card",
      "record OUT --rate 8000 --seconds 1 --input A.TXT",
      "pack OUT A.TXT MISSING.TXT",
      "pix to-png IN.WAV OUT --palette STANDARD.COL",
      "opl-render IN.WAV OUT",
  };
  for (const char* args : cases) {
    for (const char* out : {"NEW.WAV", "OLD.WAV"}) {
      std::string line = args;
      line.replace(line.find("OUT"), 3, out);
      const auto files = std::distance(fs::directory_iterator(dir.path()), {});
      auto r = test::run_cli(dir.path(), line);
      EXPECT_EQ(r.status, 1) << line << ": " << r.err;
      EXPECT_FALSE(dir.exists("NEW.WAV")) << line;
      const Bytes old = dir.read("OLD.WAV");
      EXPECT_EQ(std::string(old.begin(), old.end()), "the old take") << line;
      EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), files) << line << ": a file was left";
    }
  }
}

TEST_F(SafeOutput, ALinkIsWrittenThroughAndADeviceDirectly) {
  dir.write("old-take.raw", std::string("old"));
  ::chmod((dir.path() / "old-take.raw").c_str(), 0640);
  fs::create_symlink("old-take.raw", dir.path() / "take.raw");
  fs::create_symlink("new.wav", dir.path() / "dangling.wav");
  struct Case {
    std::string args, link, target;
  } cases[] = {
      {"record take.raw --rate 8000 --seconds 0.5", "take.raw", "old-take.raw"},
      {"play IN.WAV -o dangling.wav", "dangling.wav", "new.wav"},
  };
  for (const Case& c : cases) {
    auto r = test::run_cli(dir.path(), c.args);
    ASSERT_EQ(r.status, 0) << c.args << ": " << r.err;
    EXPECT_TRUE(fs::is_symlink(dir.path() / c.link)) << c.args;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path() / c.target))) << c.args;
    EXPECT_GT(fs::file_size(dir.path() / c.target), 3u) << c.args;
  }
  EXPECT_EQ(fs::status(dir.path() / "old-take.raw").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
      << "a file written over keeps its permissions";

  for (const char* args :
       {"play IN.WAV -o /dev/null", "play SONG.MID -o /dev/null", "record /dev/null --rate 8000 --seconds 0.2",
        "pack /dev/null A.TXT", "opl-render T.TRC /dev/null"}) {
    auto r = test::run_cli(dir.path(), args);
    EXPECT_EQ(r.status, 0) << args << ": " << r.err;
  }
  struct stat st {};
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode)) << "/dev/null is still the device";
}

// '-o -' streams the WAV: the header's sizes are those of a stream of
// unknown length, and a WAV reader takes the data to its end.
TEST_F(SafeOutput, StandardOutputCarriesTheWavAsAStream) {
  for (const char* file : {"IN.WAV", "SONG.MID"}) {
    auto r = test::run_cli(dir.path(), std::string("play ") + file + " -o -");
    ASSERT_EQ(r.status, 0) << file << ": " << r.err;
    ASSERT_GT(r.out.size(), 44u);
    EXPECT_EQ(r.out.substr(0, 4), "RIFF");
    EXPECT_EQ(r.out.substr(4, 4), std::string(4, '\xFF')) << "RIFF size of a stream";
    EXPECT_EQ(r.out.substr(40, 4), std::string(4, '\xFF')) << "data size of a stream";
    ASSERT_EQ(test::run_cli(dir.path(), std::string("play ") + file + " -o file.wav").status, 0);
    const Bytes written = dir.read("file.wav");
    EXPECT_EQ(r.out.substr(44), std::string(written.begin() + 44, written.end())) << file << ": the same sound";
    dir.write("piped.wav", r.out);
    const WavData w = read_wav_file((dir.path() / "piped.wav").string());
    EXPECT_EQ(w.samples.size(), (written.size() - 44) / 2) << file;
  }
  if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
  const std::string pipe = "cd '" + dir.str() + "' && '" + KOVA_BINARY +
                           "' play SONG.MID -o - 2>/dev/null | sox -t wav - sox.wav 2>/dev/null";
  ASSERT_EQ(std::system(pipe.c_str()), 0);
  const Bytes written = dir.read("file.wav"), sox = dir.read("sox.wav");
  ASSERT_GE(sox.size(), 44u);
  EXPECT_EQ(Bytes(sox.begin() + 44, sox.end()), Bytes(written.begin() + 44, written.end()))
      << "sox reads the stream";
}

TEST_F(SafeOutput, StandardInputIsReadWhereTheFormatAllows) {
  const std::string in = (dir.path() / "IN.WAV").string(), song = (dir.path() / "SONG.MID").string();
  ASSERT_EQ(test::run_cli(dir.path(), "play IN.WAV -o a.wav").status, 0);
  ASSERT_EQ(test::run_cli(dir.path(), "play - -o b.wav", "", in).status, 0);
  EXPECT_EQ(dir.read("a.wav"), dir.read("b.wav"));
  ASSERT_EQ(test::run_cli(dir.path(), "play SONG.MID -o a.wav").status, 0);
  ASSERT_EQ(test::run_cli(dir.path(), "play - -o b.wav", "", song).status, 0);
  EXPECT_EQ(dir.read("a.wav"), dir.read("b.wav"));
  auto r = test::run_cli(dir.path(), "play --mixer - - -o c.wav", "", in);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("standard input ('-') can be read once"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace kova
