// The generated files against what the demonstration does with them.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "tests/assets/demo_files.h"

namespace kova {
namespace {

using test::demo_file;

unsigned le16(const std::vector<std::uint8_t>& f, std::size_t at) { return f[at] | f[at + 1] << 8; }
std::uint32_t le32(const std::vector<std::uint8_t>& f, std::size_t at) {
  return le16(f, at) | std::uint32_t(le16(f, at + 2)) << 16;
}

struct Pix {
  int w = 0, h = 0;
  const std::uint8_t* px = nullptr;
  int at(int x, int y) const { return px[y * w + x]; }
};

Pix read_pix(const std::vector<std::uint8_t>& f) {
  Pix p;
  if (f.size() < 4) return p;
  p.w = int(le16(f, 0));
  p.h = int(le16(f, 2));
  p.px = f.data() + 4;
  return p;
}

// 64-bit FNV-1a of a file's bytes.
std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 0xCBF29CE484222325u;
  for (std::uint8_t b : bytes) h = (h ^ b) * 0x100000001B3u;
  return h;
}

// The generator makes the same bytes on every platform and with every
// compiler: each file against its size and hash as they were when the
// assets were last changed on purpose. A deliberate change of a generator
// updates its line here (the failure prints the new values).
TEST(DemoAssets, TheTwelveFilesTheDemonstrationReadsWithTheirFixedBytes) {
  struct Fixed {
    std::size_t size;
    std::uint64_t hash;
  };
  const std::map<std::string, Fixed> fixed = {
      {"STANDARD.COL", {768, 0x234FDF286A0EF782u}},   {"LOGO.PIX", {14404, 0xE7A9D84DA93C6E7Du}},
      {"CLOUDS.PIX", {49404, 0x7D50720B6FEF6676u}},   {"BALL.PIX", {445, 0xDD066CA894A416D9u}},
      {"SCI_FI10.PIX", {10244, 0xC9537A0891072B65u}}, {"CHIMES.WAV", {31036, 0x94931ACDBBF866DAu}},
      {"TADA.WAV", {21036, 0x6C829C7C60DDE57Au}},     {"CHORD.WAV", {26490, 0x58B9E9B443CC52BAu}},
      {"DING.WAV", {17400, 0x20B38604B27F77CDu}},     {"TECHNO4.MID", {13926, 0xD8E2EDBD53628338u}},
      {"MT32.IBK", {3204, 0x52108958A7F07009u}},      {"KOVA.TXT", {2997, 0x170B35B87B41A5D6u}},
  };
  std::set<std::string> names;
  for (const auto& [name, bytes] : test::demo_files()) {
    names.insert(name);
    // Every asset is loaded whole into one block of at most 65535 bytes.
    EXPECT_LE(bytes.size(), 65535u) << name;
    const auto it = fixed.find(name);
    if (it == fixed.end()) continue;
    EXPECT_TRUE(bytes.size() == it->second.size && fnv1a(bytes) == it->second.hash)
        << name << " is now {" << bytes.size() << ", 0x" << std::hex << std::uppercase << fnv1a(bytes) << "}";
  }
  std::set<std::string> expected;
  for (const auto& f : fixed) expected.insert(f.first);
  EXPECT_EQ(names, expected);
  // The bytes the build compiled in are those the generator makes now.
  EXPECT_EQ(assets::generate_demo_assets(), test::demo_files());
}

TEST(DemoAssets, PaletteHas256ColoursOf6BitLevelsAndABrightTextColour) {
  const auto& pal = demo_file("STANDARD.COL");
  ASSERT_EQ(pal.size(), 768u);
  for (std::size_t i = 0; i < pal.size(); ++i) EXPECT_LE(pal[i], 63) << "byte " << i;
  EXPECT_EQ(pal[0] + pal[1] + pal[2], 0) << "colour 0 is the black of the text band";
  for (int k = 0; k < 3; ++k) EXPECT_GE(pal[100 * 3 + k], 40) << "component " << k << " of colour 100";
}

// The PIX files: width and height words, then the pixels, within one block.
TEST(DemoAssets, PicturesHoldExactlyTheirPixels) {
  for (const char* name : {"LOGO.PIX", "CLOUDS.PIX", "BALL.PIX", "SCI_FI10.PIX"}) {
    const auto& f = demo_file(name);
    Pix p = read_pix(f);
    ASSERT_GE(p.w, 1) << name;
    ASSERT_GE(p.h, 1) << name;
    EXPECT_EQ(f.size(), 4u + std::size_t(p.w) * std::size_t(p.h)) << name;
  }
}

TEST(DemoAssets, LogoFitsTheStripRightOfColumn260) {
  Pix p = read_pix(demo_file("LOGO.PIX"));
  EXPECT_LE(p.w, 60);
  EXPECT_LE(p.h, 240);
}

// Drawn at 0, 0 after the text and before the balls: it must repaint, with
// no transparent pixel, everything a ball can cross above the text band,
// and draw nothing over the band or the logo.
TEST(DemoAssets, CloudsCoverThePlayfieldOpaquelyAndNothingElse) {
  Pix p = read_pix(demo_file("CLOUDS.PIX"));
  ASSERT_GE(p.w, 260);
  ASSERT_GE(p.h, 190);
  int holes = 0, strays = 0;
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      bool playfield = x < 260 && y < 190;
      if (playfield && p.at(x, y) == 0) ++holes;
      if (!playfield && p.at(x, y) != 0) ++strays;
    }
  EXPECT_EQ(holes, 0);
  EXPECT_EQ(strays, 0);
  std::set<int> colours(p.px, p.px + p.w * p.h);
  EXPECT_GE(colours.size(), 20u) << "a sky with clouds, not a flat fill";
}

TEST(DemoAssets, BallIsSmallShadedAndRoundWithTransparentCorners) {
  Pix p = read_pix(demo_file("BALL.PIX"));
  // A ball at x = 239 must stay left of the logo at column 260.
  EXPECT_LE(p.w, 21);
  ASSERT_GE(p.w, 8);
  ASSERT_GE(p.h, 8);
  EXPECT_EQ(p.at(0, 0), 0);
  EXPECT_EQ(p.at(p.w - 1, 0), 0);
  EXPECT_EQ(p.at(0, p.h - 1), 0);
  EXPECT_EQ(p.at(p.w - 1, p.h - 1), 0);
  EXPECT_NE(p.at(p.w / 2, p.h / 2), 0);
  EXPECT_NE(p.at(p.w / 2, 0), 0) << "the disc reaches the edges of its box";
  EXPECT_NE(p.at(0, p.h / 2), 0);
  std::set<int> shades;
  for (int i = 0; i < p.w * p.h; ++i)
    if (p.px[i]) shades.insert(p.px[i]);
  EXPECT_GE(shades.size(), 10u);
}

// 16 x 8 cells of 8 x 10 pixels for the characters 32 to 159.
TEST(DemoAssets, FontSheetHasADistinctGlyphForEveryPrintableCharacter) {
  Pix p = read_pix(demo_file("SCI_FI10.PIX"));
  ASSERT_EQ(p.w, 16 * 8);
  ASSERT_EQ(p.h, 8 * 10);
  auto cell = [&](int c) {
    std::string bits;
    int cx = (c - 32) % 16 * 8, cy = (c - 32) / 16 * 10;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 8; ++x) bits += p.at(cx + x, cy + y) ? '#' : '.';
    return bits;
  };
  EXPECT_EQ(cell(' ').find('#'), std::string::npos);
  std::set<std::string> seen;
  for (int c = 33; c <= 159; ++c) {
    std::string g = cell(c);
    EXPECT_NE(g.find('#'), std::string::npos) << "character " << c << " has no ink";
    EXPECT_TRUE(seen.insert(g).second) << "character " << c << " looks like another";
  }
}

// The mixer reads the 44-byte header's fields at fixed offsets and plays
// from 64 bytes past the start of the image's 16-byte paragraph up to the
// data length counted from there.
TEST(DemoAssets, SoundsAreOneShotMono8BitWavsThatFitTheMixer) {
  for (const char* name : {"CHIMES.WAV", "TADA.WAV", "CHORD.WAV", "DING.WAV"}) {
    SCOPED_TRACE(name);
    const auto& f = demo_file(name);
    ASSERT_GT(f.size(), 44u);
    EXPECT_LT(f.size(), 48u * 1024) << "well under 64 KiB";
    EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "RIFF");
    EXPECT_EQ(le32(f, 4), f.size() - 8);
    EXPECT_EQ(std::string(f.begin() + 8, f.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(f, 16), 16u);
    EXPECT_EQ(le16(f, 18), 0u) << "the mixer's play-mode word: one-shot";
    EXPECT_EQ(le16(f, 20), 1u) << "PCM";
    EXPECT_EQ(le16(f, 22), 1u) << "mono";
    const std::uint32_t rate = le32(f, 24);
    EXPECT_GE(rate, 8000u);
    EXPECT_LE(rate, 22050u);
    EXPECT_EQ(le32(f, 28), rate);
    EXPECT_EQ(le16(f, 32), 1u);
    EXPECT_EQ(le16(f, 34), 8u);
    EXPECT_EQ(std::string(f.begin() + 36, f.begin() + 40), "data");
    const std::uint32_t n = le32(f, 40);
    ASSERT_EQ(n, f.size() - 44);
    const double seconds = double(n) / rate;
    EXPECT_GE(seconds, 0.3);
    EXPECT_LE(seconds, 2.0);
    // The bytes the mixer may skip at the start, and leave unplayed at the
    // end, are silence; and four sounds together do not wrap the byte the
    // mixer adds them into (each adds at most half its swing).
    for (std::size_t i = 44; i < 64; ++i) EXPECT_EQ(f[i], 128) << "byte " << i;
    for (std::size_t i = f.size() - 60; i < f.size(); ++i) EXPECT_EQ(f[i], 128) << "byte " << i;
    int low = 255, high = 0;
    for (std::size_t i = 44; i < f.size(); ++i) {
      low = std::min<int>(low, f[i]);
      high = std::max<int>(high, f[i]);
    }
    EXPECT_GE(low, 128 - 60);
    EXPECT_LE(high, 128 + 60);
    EXPECT_GE(high - low, 40) << "it is heard";
  }
}

// The scroller shows up to 32 characters of 8 pixels in its 260-pixel band,
// and hands every character to the font as a signed byte, so only 32 to 126
// reach their glyphs.
TEST(DemoAssets, TextHasSixtyOrMoreShortLinesOfPrintableAscii) {
  const auto& f = demo_file("KOVA.TXT");
  std::string text(f.begin(), f.end());
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size());
  EXPECT_GE(lines.size(), 60u);
  int words = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_LE(lines[i].size(), 32u) << "line " << i + 1;
    for (char c : lines[i]) EXPECT_TRUE(c >= 32 && c <= 126) << "line " << i + 1 << " char " << int(c);
    if (lines[i].find_first_not_of(' ') != std::string::npos) ++words;
  }
  EXPECT_GE(words, 60) << "lines with something to read";
  EXPECT_NE(text.find("Kova"), std::string::npos);
}

}  // namespace
}  // namespace kova
