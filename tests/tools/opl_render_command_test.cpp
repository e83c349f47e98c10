// kova opl-render: a register trace rendered on the chip alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "pc/devices/opl2/opl2_chip.h"
#include "pc/host/wav_file.h"
#include "support/run_kova.h"

using kova::test::run_kova;
namespace fs = std::filesystem;

namespace {

class OplRender : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kova_opl_render_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string file(const std::string& name, const std::string& text = "") {
    fs::path p = dir_ / name;
    if (!text.empty()) std::ofstream(p) << text;
    return p.string();
  }
  fs::path dir_;
};

TEST_F(OplRender, WritesTheRawChipOutputSampleForSample) {
  const std::string trace =
      "# a note on channel 0, then its key-off\n"
      "0 01 20\n"
      "0 0x20 0x21\n"
      "0 23 21\n"
      "\n"
      "0 40 10\n"
      "0 63 f2\n"
      "0 83 0x5F\n"
      "  # indented comment\n"
      "0 C0 0E\r\n"
      "0 A0 44\n"
      "17 B0 32\n"
      "30000 B0 12\n";
  auto r = run_kova("opl-render " + file("t.txt", trace) + " " + file("out.wav") + " --tail 0.25");
  ASSERT_EQ(r.status, 0) << r.out;
  kova::WavData wav = kova::read_wav_file(file("out.wav"));
  EXPECT_EQ(wav.rate, 49716);
  EXPECT_EQ(wav.channels, 1);
  EXPECT_EQ(wav.bits, 16);
  const std::size_t total = 30000 + 12429;  // last write plus 0.25 s
  ASSERT_EQ(wav.raw.size(), 2 * total);

  kova::opl2::Chip chip;
  for (auto [reg, v] : {std::pair{0x01, 0x20},
                        {0x20, 0x21},
                        {0x23, 0x21},
                        {0x40, 0x10},
                        {0x63, 0xF2},
                        {0x83, 0x5F},
                        {0xC0, 0x0E},
                        {0xA0, 0x44}})
    chip.write(reg, std::uint8_t(v));
  std::vector<std::int16_t> expect(total);
  chip.generate(expect.data(), 17);
  chip.write(0xB0, 0x32);
  chip.generate(expect.data() + 17, 30000 - 17);
  chip.write(0xB0, 0x12);
  chip.generate(expect.data() + 30000, total - 30000);
  int loud = 0;
  for (std::size_t i = 0; i < total; ++i) {
    auto got = std::int16_t(wav.raw[2 * i] | (wav.raw[2 * i + 1] << 8));
    ASSERT_EQ(got, expect[i]) << i;
    loud += std::abs(got) > 1000;
  }
  EXPECT_GT(loud, 10000);
}

TEST_F(OplRender, MalformedLinesAreReportedAndNothingIsWritten) {
  const std::pair<std::string, std::string> bad[] = {
      {"0 01 20\n1 40\n", ":2:"}, {"0 01 20\n\n# x\nten 40 00\n", ":4:"}, {"5 100 00\n", ":1:"},
      {"0 40 0x\n", ":1:"},       {"9 40 00\n3 40 00\n", ":2:"},          {"-1 40 00\n", ":1:"},
      {"0 40 00 extra\n", ":1:"},
  };
  for (const auto& [text, where] : bad) {
    SCOPED_TRACE(text);
    std::string out = file("bad.wav");
    auto r = run_kova("opl-render " + file("bad.txt", text) + " " + out + " 2>&1");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(where), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST_F(OplRender, ArgumentsAndTail) {
  std::string trace = file("t.txt", "0 01 20\n");
  EXPECT_EQ(run_kova("opl-render --help").status, 0);
  EXPECT_EQ(run_kova("opl-render " + trace + " 2>/dev/null").status, 2);
  EXPECT_EQ(run_kova("opl-render " + trace + " " + file("o.wav") + " --tail -1 2>/dev/null").status, 2);
  EXPECT_EQ(run_kova("opl-render " + trace + " " + file("o.wav") + " --tail x 2>/dev/null").status, 2);
  EXPECT_EQ(run_kova("opl-render " + trace + " " + file("o.wav") + " --loud 2>/dev/null").status, 2);
  EXPECT_EQ(run_kova("opl-render " + file("missing.txt") + " " + file("o.wav") + " 2>/dev/null").status, 1);
  // Default tail: one second after the last write.
  ASSERT_EQ(run_kova("opl-render " + trace + " " + file("o.wav")).status, 0);
  EXPECT_EQ(kova::read_wav_file(file("o.wav")).raw.size(), 2u * 49716);
}

}  // namespace
