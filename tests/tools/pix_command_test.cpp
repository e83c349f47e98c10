// kova pix and kova pal on real files.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "pc/host/png_image.h"
#include "support/run_kova.h"
#include "support/temp_folder.h"
#include "tools/pix_files.h"

namespace kova::test {
namespace {

namespace fs = std::filesystem;

class PixCommandTest : public ::testing::Test {
 protected:
  PixCommandTest() {
    // Colour i: red = i mod 64, green = 63 - i mod 64, blue = i / 4.
    std::vector<std::uint8_t> pal(768);
    for (int i = 0; i < 256; ++i) {
      pal[i * 3] = std::uint8_t(i % 64);
      pal[i * 3 + 1] = std::uint8_t(63 - i % 64);
      pal[i * 3 + 2] = std::uint8_t(i / 4);
    }
    write(path("STANDARD.COL"), pal);
  }
  std::string path(const std::string& name) const { return (folder_.path() / name).string(); }
  static void write(const std::string& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  static std::vector<std::uint8_t> read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  TempFolder folder_;
};

TEST_F(PixCommandTest, ImagesGoToPngAndBackUnchanged) {
  std::vector<std::uint8_t> pix = {3, 0, 2, 0, 0, 1, 255, 64, 0, 200};
  write(path("A.PIX"), pix);
  auto r = run_kova("pix to-png " + path("A.PIX") + " " + path("a.png") + " --palette " + path("STANDARD.COL"));
  ASSERT_EQ(r.status, 0);
  RgbaImage png = read_png_rgba(path("a.png"));
  ASSERT_EQ(png.width, 3);
  ASSERT_EQ(png.height, 2);
  EXPECT_EQ(png.rgba[3], 0);                     // pixel 0: transparent
  const std::uint8_t* white = &png.rgba[4 * 1];  // colour 1: (1, 62, 0) -> (4, 251, 0)
  EXPECT_EQ(white[0], 4);
  EXPECT_EQ(white[1], 251);
  EXPECT_EQ(white[2], 0);
  EXPECT_EQ(white[3], 255);

  r = run_kova("pix from-png " + path("a.png") + " " + path("B.PIX") + " --palette=" + path("STANDARD.COL"));
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(read(path("B.PIX")), pix);
}

TEST_F(PixCommandTest, TrueColourTakesTheNearestColourAndTranslucentBecomesZero) {
  // (5, 58, 1) in six bits is colour 5 exactly: (20, 234, 4); nudge it; and a
  // half-transparent pixel.
  std::vector<std::uint8_t> rgba = {21, 235, 5, 255, 200, 10, 10, 100};
  write_png_rgba(path("t.png"), 2, 1, rgba.data());
  auto r = run_kova("pix from-png " + path("t.png") + " " + path("T.PIX") + " --palette " + path("STANDARD.COL"));
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(read(path("T.PIX")), (std::vector<std::uint8_t>{2, 0, 1, 0, 5, 0}));
}

TEST_F(PixCommandTest, RefusesImagesOverTheLimitAndBadFiles) {
  std::vector<std::uint8_t> big(256 * 257 * 4, 255);
  write_png_rgba(path("big.png"), 256, 257, big.data());
  auto r = run_kova("pix from-png " + path("big.png") + " " + path("BIG.PIX") + " --palette " +
                    path("STANDARD.COL") + " 2>&1");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("65532"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(path("BIG.PIX")));

  write(path("SHORT.COL"), std::vector<std::uint8_t>(300, 1));
  write(path("CUT.PIX"), {4, 0, 4, 0, 1, 2, 3});
  write(path("OK.PIX"), {1, 0, 1, 0, 1});
  const std::string cases[] = {
      "pix to-png " + path("OK.PIX") + " " + path("o.png") + " --palette " + path("SHORT.COL"),
      "pix to-png " + path("CUT.PIX") + " " + path("o.png") + " --palette " + path("STANDARD.COL"),
      "pix to-png " + path("MISSING.PIX") + " " + path("o.png") + " --palette " + path("STANDARD.COL"),
      "pix from-png " + path("OK.PIX") + " " + path("O.PIX") + " --palette " + path("STANDARD.COL"),
      "pix to-png " + path("OK.PIX") + " " + path("o.png"),
      "pix sideways " + path("OK.PIX") + " " + path("o.png") + " --palette " + path("STANDARD.COL"),
      "pal to-png " + path("SHORT.COL") + " " + path("o.png"),
  };
  for (const std::string& c : cases) {
    auto bad = run_kova(c + " 2>&1");
    EXPECT_NE(bad.status, 0) << c;
    EXPECT_NE(bad.out.find("kova p"), std::string::npos) << c << ": " << bad.out;
  }
  EXPECT_FALSE(fs::exists(path("o.png")));
  EXPECT_FALSE(fs::exists(path("O.PIX")));
}

// A one-pixel PNG whose header then claims 32768 x 32767 pixels (4 GiB of
// RGBA): the reader refuses it from the header, before allocating them.
TEST_F(PixCommandTest, AHeaderClaimingAHugeImageIsRefusedBeforeItsPixelsAreAllocated) {
  const std::uint8_t pixel[4] = {1, 2, 3, 255};
  write_png_rgba(path("huge.png"), 1, 1, pixel);
  std::vector<std::uint8_t> png = read(path("huge.png"));
  ASSERT_GT(png.size(), 33u);
  const std::uint8_t size[8] = {0, 0, 0x80, 0x00, 0, 0, 0x7F, 0xFF};  // IHDR width and height, big-endian
  std::copy(size, size + 8, png.begin() + 16);
  const uLong crc = crc32(crc32(0, nullptr, 0), &png[12], 17);  // over "IHDR" and its 13 bytes
  for (int i = 0; i < 4; ++i) png[std::size_t(29 + i)] = std::uint8_t(crc >> (24 - 8 * i));
  write(path("huge.png"), png);

  auto r = run_kova("pix from-png " + path("huge.png") + " " + path("HUGE.PIX") + " --palette " +
                    path("STANDARD.COL") + " 2>&1");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("32768 x 32767"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("65532"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(path("HUGE.PIX")));
}

TEST_F(PixCommandTest, PaletteSwatchShowsEachColourInItsSquare) {
  auto r = run_kova("pal to-png " + path("STANDARD.COL") + " " + path("swatch.png"));
  ASSERT_EQ(r.status, 0);
  RgbaImage png = read_png_rgba(path("swatch.png"));
  ASSERT_EQ(png.width, 256);
  ASSERT_EQ(png.height, 256);
  for (int colour : {0, 17, 130, 255}) {
    int x = (colour % 16) * 16 + 8, y = (colour / 16) * 16 + 8;
    const std::uint8_t* p = &png.rgba[(std::size_t(y) * 256 + x) * 4];
    int levels[3] = {colour % 64, 63 - colour % 64, colour / 4};
    for (int c = 0; c < 3; ++c) EXPECT_EQ(p[c], (levels[c] << 2) | (levels[c] >> 4)) << colour;
  }
}

}  // namespace
}  // namespace kova::test
