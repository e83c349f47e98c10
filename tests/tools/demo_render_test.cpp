// The whole demonstration with its generated files: what a person sees and
// hears, and the headless render a person runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <thread>

#include "demo/demo.h"
#include "pc/host/frame_sink.h"
#include "pc/host/png_image.h"
#include "pc/host/wav_file.h"
#include "pc/pc.h"
#include "support/run_kova.h"
#include "support/temp_folder.h"
#include "tools/demo_run.h"
#include "tools/live_support.h"

using namespace kova;

namespace {

// Keeps one chosen frame.
class OneFrame : public FrameSink {
 public:
  explicit OneFrame(std::uint64_t number) : number_(number) {}
  bool wants(std::uint64_t n) override { return n == number_; }
  void frame(const VideoFrame& f) override { kept = CapturedFrame(f); }
  CapturedFrame kept;

 private:
  std::uint64_t number_;
};

int count_in(const CapturedFrame& f, int x0, int y0, int x1, int y1, int lo, int hi) {
  int n = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) n += (f.index_at(x, y) >= lo && f.index_at(x, y) <= hi) ? 1 : 0;
  return n;
}

TEST(DemoWithItsFiles, BallsCloudsLogoAndTextAreSeenAndTheBouncesHeard) {
  tools::GeneratedAssets files;
  PcConfig config;
  config.dos_folder = files.folder();
  std::ostringstream console;
  Pc pc(config, &console);
  OneFrame frame(700);  // about 10 s in: all four balls out, text scrolling
  pc.vga().add_frame_sink(&frame);
  SbDsp& dsp = pc.sound_blaster()->dsp();
  dsp.set_logging(true);
  pc.machine().keyboard().press_at(ticks_from_seconds(12), ' ');
  EXPECT_EQ(pc.run(demo::demo_main), 0);
  pc.vga().remove_frame_sink(&frame);

  const CapturedFrame& f = frame.kept;
  ASSERT_EQ(f.width, 320);
  ASSERT_EQ(f.height, 240);
  // Palette layout of STANDARD.COL: sky 16-55, clouds 56-95, text 100,
  // logo panel 101-127, ball 128-159.
  EXPECT_GT(count_in(f, 0, 0, 259, 189, 16, 55), 10000) << "sky";
  EXPECT_GT(count_in(f, 0, 0, 259, 189, 56, 95), 1000) << "clouds";
  EXPECT_GT(count_in(f, 0, 0, 259, 189, 128, 159), 4 * 150) << "four balls";
  EXPECT_GT(count_in(f, 260, 0, 319, 239, 101, 127), 2000) << "logo";
  EXPECT_GT(count_in(f, 0, 190, 259, 239, 100, 100), 200) << "scrolling text";

  // The mixer's stream: silence (0x80) until the first bounce sound.
  const auto& played = dsp.played();
  ASSERT_GT(played.size(), 18181u * 5);
  int loud = 0;
  for (auto b : played) loud += (b < 0x78 || b > 0x88) ? 1 : 0;
  EXPECT_GT(loud, 1000);
  EXPECT_EQ(dsp.underruns(), 0u);
  EXPECT_NE(console.str().find("Sound Blaster compatible detected at IRQ 7.\n"), std::string::npos);
}

TEST(DemoRender, WritesTheSoundTheFramesAndAContactSheet) {
  test::TempFolder out;
  auto r = test::run_kova("demo --render " + out.path().string() + " --seconds 4 --frames 60 2>/dev/null");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("Sound Blaster compatible detected at IRQ 7.\n", 0), 0u);
  WavData wav = read_wav_file((out.path() / "demo.wav").string());
  EXPECT_EQ(wav.rate, 44100);
  EXPECT_GT(wav.samples.size(), 44100u * 4);
  float peak = 0;
  for (float s : wav.samples) peak = std::max(peak, std::abs(s));
  EXPECT_GT(peak, 0.05f);
  int pngs = 0;
  for (const auto& e : std::filesystem::directory_iterator(out.path()))
    pngs += e.path().filename().string().rfind("frame-", 0) == 0 ? 1 : 0;
  EXPECT_GE(pngs, 3);
  RgbaImage sheet = read_png_rgba((out.path() / "contact.png").string());
  EXPECT_GT(sheet.width, 320);
}

std::vector<std::string> frame_files(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string().rfind("frame-", 0) == 0) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A render into a folder that holds an earlier one replaces it whole (its
// frames too, never a mix), leaves the person's own files alone, and a run
// that fails leaves the folder as it was.
TEST(DemoRender, ReplacesAnEarlierRenderAndNothingElse) {
  test::TempFolder out;
  ASSERT_EQ(test::run_kova("demo --render " + out.str() + " --seconds 3 --frames 30 2>/dev/null").status, 0);
  const auto earlier = frame_files(out.path());
  ASSERT_GE(earlier.size(), 5u);
  out.write("notes.txt", std::string("mine"));
  out.write("frame-notes.png", std::string("mine too"));  // not a frame kova writes
  auto r = test::run_kova("demo --render " + out.str() + " --seconds 3 --frames 50 2>&1");
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("replacing the earlier render there"), std::string::npos) << r.out;
  const auto now = frame_files(out.path());
  for (const auto& name : now) {
    if (name == "frame-notes.png") continue;
    EXPECT_EQ(std::stoi(name.substr(6)) % 50, 0) << name << " is left from before";
  }
  EXPECT_LT(now.size(), earlier.size());
  EXPECT_TRUE(out.exists("notes.txt"));
  EXPECT_TRUE(out.exists("frame-notes.png"));

  // A run stopped half-way (Ctrl+C) leaves everything as it was. Without
  // its text the demonstration runs until its key, ten minutes on.
  const auto wav_before = out.read("demo.wav");
  test::TempFolder files;
  ASSERT_EQ(test::run_kova("assets " + files.str() + " 2>/dev/null").status, 0);
  std::filesystem::remove(files.path() / "KOVA.TXT");
  test::Background stopped("exec " + std::string(KOVA_BINARY) + " demo --render " + out.str() + " --dir " +
                           files.str() + " --seconds 600 --frames 1 2>/dev/null >/dev/null");
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  stopped.signal(SIGINT);
  EXPECT_EQ(stopped.wait(10), 1);
  EXPECT_EQ(frame_files(out.path()), now);
  EXPECT_EQ(out.read("demo.wav"), wav_before);
  for (const auto& e : std::filesystem::directory_iterator(out.path()))
    EXPECT_NE(e.path().filename().string().rfind(".kova-render-", 0), 0u) << "no staging folder is left";
}

// Without a card the demonstration ends before Mode X: no frame, no contact
// sheet, and the closing line names only demo.wav.
TEST(DemoRender, NamesOnlyTheFilesItWrote) {
  test::TempFolder out;
  auto r = test::run_kova("demo --render " + out.str() + " --no-sound-card 2>&1 >/dev/null");
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(" (demo.wav)\n"), std::string::npos) << r.out;
  EXPECT_TRUE(out.exists("demo.wav"));
  EXPECT_FALSE(out.exists("contact.png"));
  EXPECT_TRUE(frame_files(out.path()).empty());
}

// Every frame kept: the contact sheet stays a readable size.
TEST(DemoRender, TheContactSheetHoldsAtMostTwentyFourFrames) {
  test::TempFolder out;
  ASSERT_EQ(test::run_kova("demo --render " + out.str() + " --seconds 6 --frames 1 2>/dev/null").status, 0);
  EXPECT_GT(frame_files(out.path()).size(), 300u);
  RgbaImage sheet = read_png_rgba((out.path() / "contact.png").string());
  EXPECT_EQ(sheet.width, 4 * 164 + 4);
  EXPECT_GE(sheet.height, 3 * 124 + 4) << "at least half the tiles";
  EXPECT_LE(sheet.height, 6 * 124 + 4);
}

TEST(DemoRender, BadOptionsAreRefused) {
  EXPECT_EQ(test::run_kova("demo --frames 0 2>/dev/null").status, 2);
  EXPECT_EQ(test::run_kova("demo --seconds abc 2>/dev/null").status, 2);
  EXPECT_EQ(test::run_kova("demo --render 2>/dev/null").status, 2);
  EXPECT_EQ(test::run_kova("demo --render out --live-log x 2>/dev/null").status, 2);
}

}  // namespace
