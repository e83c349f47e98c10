// The live front end without a real display: SDL's dummy and disk drivers,
// no display at all, a display that does not answer, and closing the window.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "demo/demo.h"
#include "pc/pc.h"
#include "support/run_kova.h"
#include "support/sound_files.h"
#include "support/temp_folder.h"
#include "tools/demo_run.h"
#include "tools/live_frontend.h"
#include "tools/live_support.h"

#if KOVA_HAVE_SDL2
#include <SDL.h>
#endif

using namespace kova;

namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Sets an environment variable for one test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) { setenv(name, value, 1); }
  ~ScopedEnv() { unsetenv(name_); }

 private:
  const char* name_;
};

TEST(LiveFrontend, WithoutADisplayTheDemonstrationRendersHeadlessAndSaysWhy) {
  test::TempFolder dir;
  auto r =
      test::run_kova("demo --seconds 0.5 2>err.txt", "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", dir.str());
  EXPECT_EQ(r.status, 0);
  const std::string err = read_text(dir.path() / "err.txt");
  if (tools::LiveFrontend::built()) {
    EXPECT_NE(err.find("kova demo: no display (DISPLAY is not set); rendering headless into ./kova-demo\n"),
              std::string::npos)
        << err;
  }
  EXPECT_TRUE(fs::exists(dir.path() / "kova-demo" / "demo.wav"));
}

#if KOVA_HAVE_SDL2
TEST(LiveFrontend, ADisplayThatDoesNotAnswerIsAnErrorNotAnInvisibleRun) {
  // A display number no X server has.
  int n = 4000;
  while (fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
    ++n;
  test::TempFolder dir;
  const std::string display = std::string(":").append(std::to_string(n));
  auto r = test::run_kova("demo --seconds 0.5 2>err.txt", "-u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=" + display,
                          dir.str());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "") << "the demonstration did not run";
  const std::string err = read_text(dir.path() / "err.txt");
  EXPECT_NE(err.find("kova demo: cannot open a window on the display (DISPLAY=" + display + "): "),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("give --render DIR"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir.path() / "kova-demo"));
}

TEST(LiveFrontend, DemoRunsInAWindowAndEndsOnAKey) {
  auto r = test::run_kova("demo --seconds 1.5 2>/dev/null", "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("Sound Blaster", 0), 0u) << r.out;
}

// Closing the window ends the program through its own shut-down: the driver
// gives its vectors back and every file is closed.
TEST(LiveFrontend, ClosingTheWindowEndsTheProgramCleanly) {
  ScopedEnv video("SDL_VIDEODRIVER", "dummy"), audio("SDL_AUDIODRIVER", "dummy");
  tools::GeneratedAssets files;
  PcConfig config;
  config.dos_folder = files.folder();
  std::ostringstream console;
  Pc pc(config, &console);
  Machine& m = pc.machine();
  tools::LiveFrontend live;
  std::string error;
  ASSERT_TRUE(live.open(m, tools::LiveOptions{"test", true, {}}, error)) << error;
  m.audio().set_sink(live.audio_sink());
  pc.vga().add_frame_sink(live.frame_sink());
  // The person closes the window a second into the demonstration.
  struct Close {
    static void now(void*, Ticks) {
      SDL_Event e{};
      e.type = SDL_QUIT;
      SDL_PushEvent(&e);
    }
  };
  m.scheduler().schedule(m.scheduler().add(&Close::now, nullptr), ticks_from_seconds(1));
  EXPECT_EQ(live.run([&] { return pc.run(demo::demo_main); }), 0);
  pc.vga().remove_frame_sink(live.frame_sink());
  m.audio().set_sink(nullptr);
  EXPECT_TRUE(live.window_closed());
  live.finish();
  EXPECT_LT(seconds_from_ticks(m.now()), 1.2) << "it ended soon after";
  EXPECT_EQ(m.vector(0x08), pc.bios().int08_address());
  EXPECT_EQ(m.vector(0x63), pc.bios().iret_address());
  EXPECT_EQ(pc.dos().handles_in_use(), 5) << "only the standard devices";
  EXPECT_NE(console.str().find("For more information about Kova/Kova+"), std::string::npos);
}

// A sound and a song played live, with SDL's disk audio driver, give the
// samples of their render from power-on (live, everything plays as it
// comes), and the window-less open needs no display.
TEST(LiveFrontend, SoundsAndSongsPlayedLiveAreTheirRenderSampleForSample) {
  test::TempFolder dir;
  ASSERT_EQ(test::run_kova("assets '" + dir.str() + "' 2>/dev/null").status, 0);
  for (const std::string file : {"CHIMES.WAV", "TECHNO4.MID --seconds 3"}) {
    SCOPED_TRACE(file);
    ASSERT_EQ(test::run_kova("play " + file + " --from-power-on -o rendered.wav 2>/dev/null", "", dir.str()).status,
              0);
    auto r = test::run_kova(
        "play " + file + " 2>err.txt",
        "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=live.raw",
        dir.str());
    ASSERT_EQ(r.status, 0) << read_text(dir.path() / "err.txt");
    const auto rendered = test::read_wav_samples((dir.path() / "rendered.wav").string());
    const auto played = test::read_raw_samples((dir.path() / "live.raw").string());
    ASSERT_GT(rendered.size(), 44100u);
    EXPECT_GE(test::stream_start(played, rendered, rendered.size()), 0)
        << "the same for " << test::common_start(played, rendered) << " samples only";
  }
}

// Sound only, Ctrl+C stops the player at once, as it does any command.
TEST(LiveFrontend, CtrlCStopsASoundPlayedLive) {
  test::TempFolder dir;
  dir.write("LONG.WAV", test::wav_file(11025, test::sound_bytes(11025 * 60)));
  test::Background player("cd '" + dir.str() +
                          "' && exec env -u DISPLAY SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk " +
                          "SDL_DISKAUDIOFILE=live.raw " + KOVA_BINARY + " play LONG.WAV 2>/dev/null");
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  player.signal(SIGINT);
  EXPECT_EQ(player.wait(5), 128 + SIGINT);
}
#endif

}  // namespace
