// The whole demonstration with its generated files: what a person sees and
// hears, and the headless render a person runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "demo/demo.h"
#include "pc/host/frame_sink.h"
#include "pc/host/png_image.h"
#include "pc/host/wav_file.h"
#include "pc/pc.h"
#include "support/run_kova.h"
#include "support/temp_folder.h"
#include "tools/demo_run.h"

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

TEST(DemoRender, BadOptionsAreRefused) {
  EXPECT_EQ(test::run_kova("demo --frames 0 2>/dev/null").status, 2);
  EXPECT_EQ(test::run_kova("demo --seconds abc 2>/dev/null").status, 2);
  EXPECT_EQ(test::run_kova("demo --render 2>/dev/null").status, 2);
}

}  // namespace
