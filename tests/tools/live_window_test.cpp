// `kova demo` in a window on a virtual X display, as a person meets it: the
// window's size, its picture against the headless render's frames, keys
// typed into it, the sound SDL's disk audio driver took from it against the
// headless render's demo.wav, and what it says when the display or the
// audio device is missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "pc/host/png_image.h"
#include "support/run_kova.h"
#include "support/temp_folder.h"
#include "tools/live_support.h"

using namespace kova;
using test::Shell;

namespace {

namespace fs = std::filesystem;

#if KOVA_HAVE_SDL2
const std::string kClosingLines =
    "For more information about Kova/Kova+ please contact Drovik Software\n"
    "at (555) 010-4242\n"
    "Call our BBS at (555) 010-4243 or fax us at (555) 010-4244\n";

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The headless render's frames, by number, as RGB.
std::map<std::uint64_t, std::vector<std::uint8_t>> read_frames(const fs::path& folder) {
  std::map<std::uint64_t, std::vector<std::uint8_t>> frames;
  for (const auto& e : fs::directory_iterator(folder)) {
    std::string name = e.path().filename().string();
    if (name.rfind("frame-", 0) != 0) continue;
    RgbaImage png = read_png_rgba(e.path().string());
    std::vector<std::uint8_t> rgb;
    for (std::size_t i = 0; i < png.rgba.size(); i += 4) rgb.insert(rgb.end(), &png.rgba[i], &png.rgba[i + 3]);
    frames[std::stoull(name.substr(6))] = std::move(rgb);
  }
  return frames;
}

// Grabs the window until its picture, at `scale` from (x0, y0) on black, is
// one of `frames` (a grab can fall between two parts of one frame's update):
// the frame's number, or -1.
long grab_frame(const test::VirtualDisplay& display, const std::string& window, const fs::path& file,
                const std::map<std::uint64_t, std::vector<std::uint8_t>>& frames, int scale, int x0, int y0) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (display.run("xwd -silent -id " + window + " > '" + file.string() + "'").status != 0) return -1;
    test::Picture p = test::unscale(test::read_xwd(file.string()), scale, x0, y0, 320, 240);
    for (const auto& [number, rgb] : frames)
      if (!p.rgb.empty() && rgb == p.rgb) return long(number);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  return -1;
}

std::string live_command(const test::VirtualDisplay& display, const test::TempFolder& dir, const std::string& args) {
  return "cd '" + dir.str() + "' && exec env DISPLAY=" + display.name() +
         " SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=live.raw " + KOVA_BINARY + " " + args + " >out.txt 2>err.txt";
}

// The virtual time of the first key the log shows the PC got, in seconds.
double first_key_seconds(const std::string& log) {
  std::size_t at = log.find("\nkey ");
  return at == std::string::npos ? -1 : std::stod(log.substr(at + 5)) / 1000;
}

TEST(LiveWindow, ShowsTheDemonstrationAsItsRenderAndEndsOnTheKeysTyped) {
  test::VirtualDisplay display;
  if (!display.ready()) GTEST_SKIP() << display.why_not;
  test::TempFolder dir;
  // The same run headless: every frame, and the sound, up to a key at 8 s.
  ASSERT_EQ(test::run_kova_in(dir.str(), "demo --render ref --frames 1 --seconds 8 2>/dev/null").status, 0);
  const auto frames = read_frames(dir.path() / "ref");

  test::Background live(live_command(display, dir, "demo --live-log live.log"));
  Shell found = display.run("timeout 20 xdotool search --sync --name 'Kova demonstration' | head -1");
  ASSERT_EQ(found.status, 0);
  const std::string window = found.out.substr(0, found.out.find('\n'));
  ASSERT_FALSE(window.empty());
  // Three times a frame: the largest whole scale that fits 1280 x 1024.
  Shell info = display.run("xwininfo -id " + window);
  EXPECT_NE(info.out.find("Width: 960\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Height: 720\n"), std::string::npos) << info.out;

  // Two moments of the picture, each a frame of the headless render.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  long first = grab_frame(display, window, dir.path() / "a.xwd", frames, 3, 0, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  long second = grab_frame(display, window, dir.path() / "b.xwd", frames, 3, 0, 0);
  EXPECT_GE(first, 60) << "the picture is a frame of the render, after the first second";
  EXPECT_GE(second, first + 30) << "and it moves on with time";
  // Made larger, the window shows the picture centred on black, at the scale that fits.
  ASSERT_EQ(display.run("xdotool windowsize --sync " + window + " 1000 800").status, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_GT(grab_frame(display, window, dir.path() / "c.xwd", frames, 3, 20, 40), second);
  // Alt+Enter is the window's (it does not end the demonstration); the arrow ends it.
  ASSERT_EQ(display.run("xdotool windowfocus --sync " + window + " key alt+Return").status, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(display.run("xdotool search --name 'Kova demonstration'").status, 0) << "still running";
  display.run("xdotool key Left a");
  ASSERT_EQ(live.wait(15), 0) << read_text(dir.path() / "err.txt");
  std::string out = read_text(dir.path() / "out.txt");
  EXPECT_EQ(out.rfind("Sound Blaster compatible detected at IRQ 7.\n", 0), 0u) << out;
  EXPECT_TRUE(ends_with(out, kClosingLines)) << out;

  // The frames grabbed are frames the window showed, by its log.
  const std::string log = read_text(dir.path() / "live.log");
  for (long n : {first, second}) EXPECT_NE(log.find("\nframe " + std::to_string(n) + " "), std::string::npos) << n;
  // The sound up to the first key: the headless render's, sample for sample.
  const double key = first_key_seconds(log);
  ASSERT_GT(key, 2.0) << log.substr(0, 2000);
  const auto rendered = test::read_wav_samples((dir.path() / "ref" / "demo.wav").string());
  const auto played = test::read_raw_samples((dir.path() / "live.raw").string());
  const std::size_t before_key = std::size_t(key * 44100) - 1;
  EXPECT_GE(test::stream_start(played, rendered, before_key), 0) << "the first " << key << " s differ";
}

TEST(LiveWindow, TheWholeDemonstrationSoundsAsItsHeadlessRender) {
  test::VirtualDisplay display;
  if (!display.ready()) GTEST_SKIP() << display.why_not;
  test::TempFolder dir;
  ASSERT_EQ(test::run_kova_in(dir.str(), "demo --render ref --frames 100000 2>/dev/null").status, 0);
  test::Background live(live_command(display, dir, "demo --live-log live.log"));
  ASSERT_EQ(live.wait(60), 0) << read_text(dir.path() / "err.txt");
  EXPECT_TRUE(ends_with(read_text(dir.path() / "out.txt"), kClosingLines));
  // Every sample, and silence after: no gap anywhere, nothing lost at the end.
  const auto rendered = test::read_wav_samples((dir.path() / "ref" / "demo.wav").string());
  const auto played = test::read_raw_samples((dir.path() / "live.raw").string());
  const std::string log = read_text(dir.path() / "live.log");
  const std::string summary = log.substr(std::min(log.rfind("summary"), log.size()));
  std::cout << summary << std::flush;
  EXPECT_NE(summary.find(" 0 audio underruns"), std::string::npos) << summary;
  long start = test::stream_start(played, rendered, rendered.size());
  ASSERT_GE(start, 0) << "the sound differs from the render's after " << test::common_start(played, rendered)
                      << " samples";
  for (std::size_t i = std::size_t(start) + rendered.size(); i < played.size(); ++i) ASSERT_EQ(played[i], 0) << i;
}

TEST(LiveWindow, WithoutAnAudioDeviceTheDemonstrationGoesOnSilent) {
  test::VirtualDisplay display;
  if (!display.ready()) GTEST_SKIP() << display.why_not;
  test::TempFolder dir;
  test::Background live("cd '" + dir.str() + "' && exec env DISPLAY=" + display.name() +
                        " SDL_AUDIODRIVER=no-such-device " + KOVA_BINARY + " demo --seconds 1 >out.txt 2>err.txt");
  ASSERT_EQ(live.wait(20), 0);
  EXPECT_NE(read_text(dir.path() / "err.txt").find("kova demo: no audio device ("), std::string::npos);
  EXPECT_NE(read_text(dir.path() / "err.txt").find("; the demonstration goes on without sound\n"),
            std::string::npos);
  EXPECT_TRUE(ends_with(read_text(dir.path() / "out.txt"), kClosingLines));
  EXPECT_FALSE(fs::exists(dir.path() / "kova-demo")) << "it ran in the window, not headless";
}
#else
TEST(LiveWindow, ShowsTheDemonstrationAsItsRenderAndEndsOnTheKeysTyped) { GTEST_SKIP() << "built without SDL2"; }
#endif

}  // namespace
