// The animation loop on the virtual PC with small fixture files: when the
// balls sound, which frames are shown, how the text file ends the loop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "modex/modex.h"
#include "support/port_tap.h"
#include "support/program_fixture.h"
#include "support/temp_folder.h"

using namespace kova;

namespace {

struct Sound {
  int frame;  // the frame being drawn when the sound started (1-based)
  int channel;
  std::string sample;  // the fixture's name tag inside the WAV image
};

std::vector<std::uint8_t> pix(int w, int h, std::uint8_t colour) {
  std::vector<std::uint8_t> b(4 + std::size_t(w) * h, colour);
  b[0] = std::uint8_t(w);
  b[1] = std::uint8_t(w >> 8);
  b[2] = std::uint8_t(h);
  b[3] = std::uint8_t(h >> 8);
  return b;
}

// A canonical 44-byte WAV header followed by the name as its sample data.
std::vector<std::uint8_t> tagged_wav(const std::string& tag) {
  std::vector<std::uint8_t> b(44 + tag.size(), 0);
  auto put32 = [&](int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[std::size_t(at + i)] = std::uint8_t(v >> (8 * i));
  };
  std::copy_n("RIFF", 4, b.begin());
  std::copy_n("WAVEfmt ", 8, b.begin() + 8);
  put32(16, 16);
  b[20] = 1;
  b[22] = 1;
  put32(24, 11025);
  put32(28, 11025);
  b[32] = 1;
  b[34] = 8;
  std::copy_n("data", 4, b.begin() + 36);
  put32(40, std::uint32_t(tag.size()));
  std::copy(tag.begin(), tag.end(), b.begin() + 44);
  return b;
}

struct FixtureFiles {
  bool images = true;
  bool samples = true;
};

PcConfig config_for(const test::TempFolder& folder) {
  PcConfig c;
  c.dos_folder = folder.str();
  return c;
}

class RunDemoTest : public ::testing::Test {
 protected:
  void make_files(const FixtureFiles& f) {
    if (f.images) {
      folder_.write("BALL.PIX", pix(4, 4, 7));
      folder_.write("SCI_FI10.PIX", pix(128, 80, 3));
      folder_.write("LOGO.PIX", pix(8, 8, 9));
      folder_.write("CLOUDS.PIX", pix(16, 16, 0));
    }
    if (f.samples)
      for (const char* name : {"CHIMES", "TADA", "CHORD", "DING"})
        folder_.write(std::string(name) + ".WAV", tagged_wav(name));
  }

  // Runs run_demo (after the driver and Mode X are up) and records the
  // frames shown and every sound started.
  void run(double key_at_seconds = -1) {
    test_.reset();  // one program at a time
    test_ = std::make_unique<Program>(config_for(folder_));
    Machine& m = test_->pc.machine();
    if (key_at_seconds >= 0) m.keyboard().press_at(ticks_from_seconds(key_at_seconds), ' ');
    m.set_time_limit(ticks_from_seconds(120));
    kv_driver_start();
    driver::Driver& d = kv_linked_driver();
    std::map<std::uint32_t, std::string> loaded;
    d.set_service(51, [&](Regs& r) {
      FarPtr image(r.dx, r.di);
      std::string tag = m.memory().read_string(image + 44, m.memory().read16(image + 40));
      pending_ = Sound{shown_ + 1, r.al(), tag};
    });
    d.set_service(53, [&](Regs& r) {
      if (pending_.channel == r.bh()) sounds_.push_back(pending_);
    });
    mx_init(0, 0);
    // mx_show_page writes the start address high byte through index 0x0C.
    test::PortTap tap(m, 0x3D4, [this](std::uint8_t v) {
      if (v == 0x0C) ++shown_;
    });
    demo::run_demo();
    keys_left_ = test_->pc.bios().keys_buffered();
  }

  std::vector<Sound> sounds_on(int channel) const {
    std::vector<Sound> out;
    for (const auto& s : sounds_)
      if (s.channel == channel) out.push_back(s);
    return out;
  }

  struct Program {
    explicit Program(const PcConfig& c) : pc(c, &console), scope(pc.runtime()) {}
    std::ostringstream console;
    Pc pc;
    rtl::ProgramScope scope;
  };

  test::TempFolder folder_;
  std::unique_ptr<Program> test_;
  int shown_ = 0;
  Sound pending_{};
  std::vector<Sound> sounds_;
  int keys_left_ = 0;
};

TEST_F(RunDemoTest, ThreeLineFileEndsTheLoopInFrame31) {
  make_files({});
  folder_.write("KOVA.TXT", "one\r\ntwo\nthree\n");
  run();
  EXPECT_EQ(shown_, 30);
}

TEST_F(RunDemoTest, EmptyTextFileEndsBeforeAnythingIsShown) {
  make_files({});
  folder_.write("KOVA.TXT", "");
  run();
  EXPECT_EQ(shown_, 0);
  EXPECT_TRUE(sounds_.empty());
}

TEST_F(RunDemoTest, LongLinesAreReadIn254CharacterPieces) {
  make_files({});
  // 253 characters and the line feed fit one read; 254 leave the line feed
  // for a second, empty line; 300 continue as a new scroller line.
  const std::pair<int, int> cases[] = {{253, 10}, {254, 20}, {300, 20}};
  for (auto [length, frames] : cases) {
    SCOPED_TRACE(length);
    folder_.write("KOVA.TXT", std::string(std::size_t(length), 'x') + "\n");
    shown_ = 0;
    sounds_.clear();
    run();
    EXPECT_EQ(shown_, frames);
  }
}

TEST_F(RunDemoTest, BallZeroDingsTheFrameAfterItsFirstFloorBounce) {
  make_files({});
  folder_.write("KOVA.TXT", std::string(4, '\n'));  // 4 lines: 40 frames
  run();
  // y after frame f is -30 + 0 + 1 + ... ; it first passes 164 in frame 21.
  auto ch0 = sounds_on(0);
  ASSERT_FALSE(ch0.empty());
  EXPECT_EQ(ch0[0].frame, 22);
  EXPECT_EQ(ch0[0].sample, "DING");
  for (const auto& s : sounds_) EXPECT_LE(s.channel, 1) << "balls 2 and 3 are not active before frame 60";
}

TEST_F(RunDemoTest, BallThreeHitsTheRightWallAndChimes) {
  make_files({});  // no text file: the loop runs until the key
  run(3.0);
  // Ball 3 starts moving in frame 120 at x = 10 with dx = 7: 33 moves later
  // (frame 152) it passes 239 and is put back; CHIMES sounds in frame 153.
  std::vector<Sound> chimes;
  for (const auto& s : sounds_on(3))
    if (s.sample == "CHIMES") chimes.push_back(s);
  ASSERT_FALSE(chimes.empty());
  EXPECT_EQ(chimes[0].frame, 153);
  EXPECT_EQ(keys_left_, 1);  // the key ends the loop but stays in the buffer
  EXPECT_GT(shown_, 153);
}

TEST_F(RunDemoTest, MissingFilesAreSkipped) {
  make_files({.images = false, .samples = false});
  run(1.0);  // no text file either: runs until the key
  EXPECT_TRUE(sounds_.empty());
  EXPECT_GT(shown_, 30);
  EXPECT_EQ(keys_left_, 1);
}

}  // namespace
