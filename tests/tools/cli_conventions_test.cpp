// The conventions every kova command keeps: help for each command, -q,
// messages on standard error and data only on standard output, options in
// both --name VALUE and --name=VALUE form with the same meaning everywhere,
// --seconds in every play mode, inputs told by their content, and exit
// status 3 when the virtual PC stops on a guest fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "pc/host/wav_file.h"
#include "pc/pc.h"
#include "support/sound_files.h"
#include "support/temp_folder.h"
#include "tests/driver/music_rig.h"
#include "tests/tools/cli_run.h"
#include "tools/cli.h"
#include "tools/host_formats.h"

namespace kova {
namespace {

using test::Bytes;

TEST(KovaConventions, HelpForEveryCommand) {
  test::TempFolder dir;
  for (const auto& c : tools::subcommands()) {
    SCOPED_TRACE(c.name);
    auto help = test::run_cli(dir.path(), "help " + c.name);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, c.usage);
    EXPECT_EQ(test::run_cli(dir.path(), c.name + " --help").out, c.usage);
  }
  EXPECT_EQ(test::run_cli(dir.path(), "help").status, 0);
  auto unknown = test::run_cli(dir.path(), "help frobnicate");
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("unknown command 'frobnicate'"), std::string::npos);
  // The sound card's options are in the help of every command that takes them.
  for (const char* command : {"play", "record", "demo"})
    EXPECT_NE(test::run_cli(dir.path(), std::string("help ") + command).out.find("--sb-irq"), std::string::npos)
        << command;
}

// A summary on stderr unless -q; nothing on stdout but data asked for.
TEST(KovaConventions, SummariesGoToStandardErrorAndQuietSilencesThem) {
  test::TempFolder dir;
  dir.write("IN.WAV", test::wav_file(11025, test::sound_bytes(2000)));
  dir.write("SONG.MID", test::midi_file(0, 96, {test::Track().on(0, 0, 69).off(96, 0, 69).end()}));
  dir.write("A.TXT", std::string("a"));
  dir.write("T.TRC", std::string("0 20 01\n"));
  dir.write("S16.WAV", test::wav_file(22050, test::sound_bytes(2000)));
  const char* runs[] = {"play IN.WAV -o a.wav",
                        "play SONG.MID -o b.wav",
                        "play --mixer IN.WAV -o c.wav",
                        "play --output speaker IN.WAV -o d.wav",
                        "record e.raw --rate 8000 --seconds 0.2",
                        "pack F.RES A.TXT",
                        "opl-render T.TRC g.wav"};
  for (const char* args : runs) {
    auto loud = test::run_cli(dir.path(), args);
    EXPECT_EQ(loud.status, 0) << args << ": " << loud.err;
    EXPECT_EQ(loud.out, "") << args;
    EXPECT_NE(loud.err, "") << args << ": a summary";
    for (const std::string& quiet : {std::string(args) + " -q", "-q " + std::string(args)}) {
      auto q = test::run_cli(dir.path(), quiet);
      EXPECT_EQ(q.status, 0) << quiet;
      EXPECT_EQ(q.out + q.err, "") << quiet;
    }
  }
  auto listing = test::run_cli(dir.path(), "pack --list F.RES -q");
  EXPECT_EQ(listing.status, 0);
  EXPECT_NE(listing.out.find("A.TXT"), std::string::npos) << "data asked for goes to stdout";
}

// On a terminal one line is redrawn in place, at most ten times a second,
// with the percentage and the time left, and erased before the summary;
// elsewhere there is none.
TEST(KovaConventions, ProgressOnATerminalOnly) {
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script (util-linux) is not installed";
  test::TempFolder dir;
  dir.write("LONG.WAV", test::wav_file(8000, test::sound_bytes(8000 * 20)));
  const std::string cmd = "cd '" + dir.str() + "' && script -qfec \"'" + KOVA_BINARY +
                          "' play LONG.WAV -o out.wav\" /dev/null > tty.txt";
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::string tty = test::slurp(dir.path() / "tty.txt");
  EXPECT_NE(tty.find("playing LONG.WAV"), std::string::npos) << tty;
  EXPECT_NE(tty.find("% "), std::string::npos) << tty;
  EXPECT_NE(tty.find(" s left"), std::string::npos) << tty;
  const std::size_t summary = tty.find("kova play: 'LONG.WAV': ");
  ASSERT_NE(summary, std::string::npos) << tty;
  EXPECT_EQ(tty.substr(summary - 4, 4), "\r\033[K") << "the line is erased before the summary";
  const auto redraws = std::count(tty.begin(), tty.begin() + long(summary), '\r') - 1;
  EXPECT_LE(redraws, 10 * wall + 2) << tty;
  auto plain = test::run_cli(dir.path(), "play LONG.WAV -o out.wav");
  EXPECT_EQ(plain.err.find('\r'), std::string::npos) << "no progress when stderr is no terminal";
}

// --progress-lines: for a program that reads standard error (the web page),
// "progress DONE TOTAL" lines whether or not it is a terminal, and no
// terminal line; -q silences the summary but not the lines asked for.
TEST(KovaConventions, ProgressLinesForAnotherProgram) {
  test::TempFolder dir;
  dir.write("LONG.WAV", test::wav_file(8000, test::sound_bytes(8000 * 20)));
  std::vector<std::string> runs = {test::run_cli(dir.path(), "play LONG.WAV -o out.wav --progress-lines -q").err};
  if (std::system("command -v script >/dev/null 2>&1") == 0) {
    const std::string cmd = "cd '" + dir.str() + "' && script -qfec \"'" + KOVA_BINARY +
                            "' play LONG.WAV -o out.wav --progress-lines\" /dev/null > tty.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    runs.push_back(test::slurp(dir.path() / "tty.txt"));
  }
  for (const std::string& err : runs) {
    std::istringstream lines(err);
    std::string line;
    double last = 0.0;
    int count = 0;
    while (std::getline(lines, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();    // the terminal's line ends
      if (line.rfind("kova play: 'LONG.WAV': ", 0) == 0) continue;  // the summary, on the terminal
      double done = -1.0, total = -1.0;
      char rest = 0;
      ASSERT_EQ(std::sscanf(line.c_str(), "progress %lf %lf%c", &done, &total, &rest), 2) << "'" << line << "'";
      EXPECT_GE(done, last);
      EXPECT_LE(done, 20.0);
      EXPECT_DOUBLE_EQ(total, 20.0);
      last = done;
      ++count;
    }
    EXPECT_GE(count, 1) << err;
  }
}

TEST(KovaConventions, OptionsTakeTheirValueEitherWay) {
  test::TempFolder dir;
  dir.write("IN.WAV", test::wav_file(11025, test::sound_bytes(11025)));
  dir.write("SONG.MID", test::midi_file(0, 96, {test::Track().on(0, 0, 69).off(960, 0, 69).end()}));
  const std::pair<const char*, const char*> same[] = {
      {"play IN.WAV --seconds 0.3 --sb-irq 5 -o a.wav", "play IN.WAV --seconds=0.3 --sb-irq=5 --wav=b.wav"},
      {"play SONG.MID --output speaker --speaker-channel 1 -o a.wav",
       "play SONG.MID --output=speaker --speaker-channel=1 --wav=b.wav"},
      {"play --mixer IN.WAV --pitch 69 --volume 40 -o a.wav", "play --mixer IN.WAV --pitch=69 --volume=40 -o b.wav"},
      {"record a.wav --rate 8000 --seconds 0.2", "record b.wav --rate=8000 --seconds=0.2"},
  };
  for (const auto& [spaced, joined] : same) {
    ASSERT_EQ(test::run_cli(dir.path(), spaced).status, 0) << spaced;
    ASSERT_EQ(test::run_cli(dir.path(), joined).status, 0) << joined;
    EXPECT_EQ(dir.read("a.wav"), dir.read("b.wav")) << joined;
  }
  for (const char* bad : {"play IN.WAV --strict=1 -o x.wav", "play IN.WAV --seconds= -o x.wav",
                          "record x.raw --rate=fast --seconds 1", "opl-render --tail=-1 a b"}) {
    auto r = test::run_cli(dir.path(), bad);
    EXPECT_EQ(r.status, 2) << bad << ": " << r.err;
  }
}

// --seconds ends a long sound in every mode; the summary says so.
TEST(KovaConventions, SecondsBoundsEveryPlayMode) {
  test::TempFolder dir;
  // Ten seconds of sound in each form.
  dir.write("LONG.WAV", test::wav_file(8000, test::sound_bytes(80000)));
  dir.write("LONG.VOC",
            test::voc_file({test::voc_sound(131, 0, test::sound_bytes(40000)), test::voc_silence(40000, 131)}));
  dir.write("MIX.WAV", test::wav_file(6000, test::sound_bytes(60000)));
  dir.write("SPK.WAV", test::wav_file(6000, test::sound_bytes(60000)));
  dir.write("LONG.MID", test::midi_file(0, 96, {test::Track().on(0, 0, 69).off(2000, 0, 69).end()}));
  const char* runs[] = {"play LONG.WAV",
                        "play LONG.VOC",
                        "play --raw --rate 8000 LONG.WAV",
                        "play --mixer MIX.WAV",
                        "play --output speaker SPK.WAV",
                        "play LONG.MID"};
  for (const char* args : runs) {
    auto r = test::run_cli(dir.path(), std::string(args) + " --seconds 0.5 -o out.wav");
    ASSERT_EQ(r.status, 0) << args << ": " << r.err;
    EXPECT_NE(r.err.find("stopped at the limit of 0.50 s (--seconds)"), std::string::npos) << args << ": " << r.err;
    const WavData w = read_wav_file((dir.path() / "out.wav").string());
    // From power-on: the card's detection (at most a second), then half a second.
    EXPECT_LT(double(w.samples.size()) / w.rate, 1.6) << args;
  }
}

TEST(KovaConventions, EveryCommandTellsItsInputsByTheirContent) {
  test::TempFolder dir;
  dir.write("song.wav", test::midi_file(0, 96, {test::Track().on(0, 0, 69).off(96, 0, 69).end()}));
  dir.write("sound.mid", test::wav_file(11025, test::sound_bytes(2000)));
  dir.write("STANDARD.COL", Bytes(768, 9));
  dir.write("IMG.PIX", Bytes{1, 0, 1, 0, 5});
  struct Case {
    const char* args;
    int status;
    const char* says;
  } cases[] = {
      {"play song.wav -o a.wav", 0, "'song.wav': "},
      {"play sound.mid -o a.wav", 0, "'sound.mid': "},
      {"pix to-png sound.mid o.png --palette STANDARD.COL", 1,
       "'sound.mid' is a WAV file, not a Mode-X image (PIX)"},
      {"pix to-png IMG.PIX o.png --palette song.wav", 1, "'song.wav' is not a palette file"},
      {"opl-render sound.mid o.wav", 1, "'sound.mid' is a WAV file, not an OPL2 register trace"},
      {"pack --list sound.mid", 1, "not a resource file"},
      {"play song.wav --bank sound.mid -o a.wav", 1, "'sound.mid' is not an IBK bank"},
      {"record r.raw --rate 8000 --seconds 0.2 --input song.wav", 1,
       "'song.wav' is a Standard MIDI File, not a WAV file"},
  };
  for (const Case& c : cases) {
    auto r = test::run_cli(dir.path(), c.args);
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
  }
}

TEST(KovaConventions, HostFormatsAreToldByTheirBytes) {
  using tools::FileKind;
  Bytes rmid = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D'};
  Bytes sbi(47, 0), ibk(2052, 0), pix = {2, 0, 1, 0, 7, 9}, resource = {0, 0}, cmf(40, 0);
  std::copy_n("SBI\x1A", 4, sbi.begin());
  std::copy_n("IBK\x1A", 4, ibk.begin());
  std::copy_n("CTMF", 4, cmf.begin());
  const std::string trace = "# a trace\n0 20 01\n10 a0 44\n";
  struct Case {
    Bytes bytes;
    FileKind kind;
  } cases[] = {
      {test::midi_file(0, 96, {test::Track().end()}), FileKind::kMidi},
      {rmid, FileKind::kRmid},
      {cmf, FileKind::kCmf},
      {test::voc_file({}), FileKind::kVoc},
      {test::wav_file(8000, {}), FileKind::kWav},
      {sbi, FileKind::kSbi},
      {ibk, FileKind::kIbk},
      {Bytes(768, 63), FileKind::kCol},
      {Bytes(768, 64), FileKind::kUnknown},  // a level the DAC does not hold
      {pix, FileKind::kPix},
      {Bytes{2, 0, 1, 0, 7}, FileKind::kUnknown},  // one pixel short
      {resource, FileKind::kResource},
      {Bytes(trace.begin(), trace.end()), FileKind::kTrace},
      {Bytes{'C', 'r', 'e', 'a', 't', 'i', 'v', 'e'}, FileKind::kUnknown},
      {[] {  // a VOC header without the 0x1A after its text
         Bytes v = test::voc_file({});
         v[19] = ' ';
         return v;
       }(),
       FileKind::kUnknown},
      {Bytes{}, FileKind::kUnknown},
  };
  for (const Case& c : cases) EXPECT_EQ(tools::identify(c.bytes), c.kind) << tools::describe(c.kind);
}

// A guest that goes wrong stops the virtual PC; the command says so and
// exits with status 3 (here a program calls a far address with no code).
TEST(KovaConventions, AGuestFaultExitsWithStatusThree) {
  const tools::Subcommand wild{"wild", "", "", [](const tools::Args&) {
                                 Pc pc;
                                 return pc.run([&] {
                                   Regs r;
                                   pc.machine().call_far(FarPtr(0x5000, 0x1234), r);
                                   return 0;
                                 });
                               }};
  ::testing::internal::CaptureStderr();
  const int status = tools::run_subcommand(wild, {});
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 3);
  EXPECT_NE(err.find("kova wild: the virtual PC stopped: far transfer to 5000:1234, where no code lives"),
            std::string::npos)
      << err;
}

}  // namespace
}  // namespace kova
