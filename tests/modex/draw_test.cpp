// Rectangles, pixels, images and characters, observed in the planes.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <tuple>

#include "modex/modex.h"
#include "modex_fixture.h"

namespace kova::test {
namespace {

class DrawTest : public ModexTest {
 protected:
  // Rows 0 to 479 from offset 0: page 0 and page 1 below it.
  std::vector<std::uint8_t> screen() {
    std::vector<std::uint8_t> p;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 320; ++x) p.push_back(pixel(x, y));
    return p;
  }
  // Every pixel not in `inside` is still 0.
  void expect_only(const std::function<bool(int, int)>& inside, const std::function<std::uint8_t(int, int)>& value) {
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 320; ++x) {
        std::uint8_t want = inside(x, y) ? value(x, y) : 0;
        ASSERT_EQ(pixel(x, y), want) << "pixel " << x << "," << y;
      }
  }
};

TEST_F(DrawTest, FillRectWithSwappedCornersFillsTheSameBox) {
  mx_fill_rect(10, 5, 3, 2, 9);
  expect_only([](int x, int y) { return x >= 3 && x <= 10 && y >= 2 && y <= 5; }, [](int, int) { return 9; });
  auto swapped = screen();
  mx_init(0, 0);
  mx_fill_rect(3, 2, 10, 5, 9);
  EXPECT_EQ(screen(), swapped);
}

TEST_F(DrawTest, FillRectWithinOneByteWritesOneMaskedByte) {
  auto masks = map_masks_during([] { mx_fill_rect(5, 0, 6, 0, 4); });
  EXPECT_EQ(masks, (std::vector<std::uint8_t>{0x06, 0x0F}));
  expect_only([](int x, int y) { return y == 0 && (x == 5 || x == 6); }, [](int, int) { return 4; });
}

TEST_F(DrawTest, FillRectAcrossAWholeRow) {
  auto masks = map_masks_during([] { mx_fill_rect(0, 100, 319, 100, 200); });
  EXPECT_EQ(masks, (std::vector<std::uint8_t>{0x0F, 0x0F, 0x0F, 0x0F}));  // left, middle, right, final
  expect_only([](int, int y) { return y == 100; }, [](int, int) { return 200; });
}

TEST_F(DrawTest, FillRectGoesToTheDrawPage) {
  mx_set_draw_page(1);
  mx_fill_rect(1, 0, 318, 239, 3);
  expect_only([](int x, int y) { return y >= 240 && x >= 1 && x <= 318; }, [](int, int) { return 3; });
}

TEST_F(DrawTest, FillRectRowsWrapAtTheEndOfVideoMemory) {
  // Row 99 of page 3 starts 16 bytes before the end of video memory: its
  // other 64 bytes land at the start of page 0, pixels 316 and 317 of the
  // right edge as pixels 252 and 253 of row 0.
  mx_set_draw_page(3);
  mx_fill_rect(2, 99, 317, 99, 7);
  for (int x = 0; x < 320; ++x) ASSERT_EQ(pixel(x, 99, 57600), x >= 2 && x <= 317 ? 7 : 0) << x;
  for (int x = 0; x < 320; ++x) ASSERT_EQ(pixel(x, 0), x < 254 ? 7 : 0) << x;
}

TEST_F(DrawTest, PutPixelIsClippedToTheScreen) {
  mx_put_pixel(320, 0, 1);
  mx_put_pixel(-1, 0, 1);
  mx_put_pixel(0, 240, 1);
  mx_put_pixel(0, -1, 1);
  mx_put_pixel(319, 239, 5);
  mx_put_pixel(2, 1, 6);
  expect_only([](int x, int y) { return (x == 319 && y == 239) || (x == 2 && y == 1); },
              [](int x, int) { return x == 2 ? 6 : 5; });
}

// An image whose pixel (c, r) is 1 + r * w + c (never 0 for small images).
std::vector<std::uint8_t> numbered(int w, int h) {
  std::vector<std::uint8_t> p(std::size_t(w) * h);
  for (int i = 0; i < w * h; ++i) p[i] = std::uint8_t(1 + i);
  return p;
}

TEST_F(DrawTest, ImageAboveTheTopLosesItsFirstRows) {
  FarPtr img = place_image(6, 20, numbered(6, 20));
  mx_draw_image(10, -5, img, 0);
  // Image rows 5 to 19 on screen rows 0 to 14.
  expect_only([](int x, int y) { return x >= 10 && x < 16 && y < 15; },
              [](int x, int y) { return std::uint8_t(1 + (y + 5) * 6 + (x - 10)); });
}

TEST_F(DrawTest, ImageBelowTheBottomIsCutAtRow239) {
  FarPtr img = place_image(6, 20, numbered(6, 20));
  mx_draw_image(13, 230, img, 0);
  expect_only([](int x, int y) { return x >= 13 && x < 19 && y >= 230 && y < 240; },
              [](int x, int y) { return std::uint8_t(1 + (y - 230) * 6 + (x - 13)); });
}

TEST_F(DrawTest, FlippedImageIsDrawnUpsideDown) {
  FarPtr img = place_image(5, 4, numbered(5, 4));
  mx_draw_image(7, 50, img, 1);
  expect_only([](int x, int y) { return x >= 7 && x < 12 && y >= 50 && y < 54; },
              [](int x, int y) { return std::uint8_t(1 + (3 - (y - 50)) * 5 + (x - 7)); });
}

TEST_F(DrawTest, NarrowImagesWriteOnlyTheirOwnColumns) {
  for (int w = 1; w <= 3; ++w) {
    mx_init(0, 0);
    FarPtr img = place_image(w, 3, numbered(w, 3));
    mx_draw_image(6, 1, img, 0);  // from plane 2, so the passes cross a byte
    expect_only([w](int x, int y) { return x >= 6 && x < 6 + w && y >= 1 && y < 4; },
                [w](int x, int y) { return std::uint8_t(1 + (y - 1) * w + (x - 6)); });
    if (HasFatalFailure()) return;
  }
}

TEST_F(DrawTest, ImagePixelZeroIsTransparentAnd255IsDrawn) {
  mx_fill_rect(0, 0, 7, 0, 9);
  FarPtr img = place_image(4, 1, {0, 255, 0, 1});
  mx_draw_image(2, 0, img, 0);
  const std::uint8_t want[8] = {9, 9, 9, 255, 9, 1, 9, 9};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(pixel(x, 0), want[x]) << x;
}

TEST_F(DrawTest, WideImagesKeepTransparencyAtEveryPlaneAlignment) {
  const int w = 97, h = 3;
  std::vector<std::uint8_t> p(w * h);
  for (int i = 0; i < w * h; ++i) p[i] = (i % 3 == 1 || i % 7 == 0) ? 0 : std::uint8_t(1 + i % 250);
  FarPtr img = place_image(w, h, p);
  for (int x0 = 40; x0 < 44; ++x0) {
    mx_init(0, 0);
    mx_fill_rect(0, 0, 319, 9, 251);
    mx_draw_image(x0, 2, img, 0);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 320; ++x) {
        bool in = x >= x0 && x < x0 + w && y >= 2 && y < 2 + h;
        std::uint8_t v = in ? p[(y - 2) * w + (x - x0)] : 0;
        ASSERT_EQ(pixel(x, y), v ? v : 251) << x0 << ": " << x << "," << y;
      }
  }
}

TEST_F(DrawTest, ImageRowsWrapAtTheEndOfVideoMemory) {
  // Page 3 reaches offset 65536 inside its row 99: the rest lands at the
  // start of video memory.
  std::vector<std::uint8_t> p(320 * 2);
  for (int i = 0; i < 640; ++i) p[i] = std::uint8_t(1 + i % 200);
  FarPtr img = place_image(320, 2, p);
  mx_set_draw_page(3);
  mx_draw_image(0, 98, img, 0);
  for (int y = 98; y < 100; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(pixel(x, y, 57600), p[(y - 98) * 320 + x]) << x << "," << y;
  EXPECT_EQ(pixel(64, 0), p[320 + 128]);  // (128, 99) of page 3 is (64, 0) of page 0
}

TEST_F(DrawTest, ImageSetsTheMapMaskOncePerPlanePassThenToAllPlanes) {
  FarPtr img = place_image(8, 2, numbered(8, 2));
  auto masks = map_masks_during([&] { mx_draw_image(1, 0, img, 0); });
  EXPECT_EQ(masks, (std::vector<std::uint8_t>{0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88, 0x11, 0xFF}));
}

// A row is drawn at once when nothing could see its OUTs one by one, and as
// it goes while ports are traced (or an event falls within it): both leave
// the same planes, map mask and virtual time. Images and characters at
// every plane alignment, wrapping at the end of video memory, across
// enough time for the timer's and the retrace's events to fall inside rows.
TEST(DrawAtOnce, LeavesWhatDrawingPixelByPixelLeaves) {
  auto draw = [](bool traced) {
    std::ostringstream console;
    Pc pc({}, &console);
    rtl::ProgramScope scope(pc.runtime());
    Machine& m = pc.machine();
    mx_init(0, 0);
    m.trace_ports(traced);
    Memory& mem = m.memory();
    const FarPtr image(0x3000, 0), font(0x4000, 0);
    const int w = 203, h = 150;
    mem.write16(image, w);
    mem.write16(image + 2, h);
    for (int i = 0; i < w * h; ++i) mem.write8(image + std::uint16_t(4 + i), std::uint8_t(i % 5 ? i * 7 : 0));
    mem.write16(font, 16 * 8);
    mem.write16(font + 2, 8 * 10);
    for (int i = 0; i < 128 * 80; ++i)
      mem.write8(font + std::uint16_t(4 + i), std::uint8_t(i % 3 == 0 || i % 11 == 0));
    for (int page = 0; page < 4; page += 3) {  // page 3 runs off the end of video memory
      mx_set_draw_page(page);
      for (int x = 0; x < 4; ++x) {
        mx_draw_image(17 + x, 40 + 30 * x, image, x & 1);
        for (int c = 32; c < 160; c += 5) mx_draw_char(x + (c - 32) * 2, 90 + x * 40, c, c & 0xFF, font);
      }
    }
    std::vector<std::uint8_t> planes;
    for (int plane = 0; plane < 4; ++plane)
      for (int offset = 0; offset < 0x10000; ++offset)
        planes.push_back(pc.vga().plane_byte(plane, std::uint16_t(offset)));
    return std::tuple(planes, pc.vga().sequencer(2), m.now());
  };
  const auto at_once = draw(false), one_by_one = draw(true);
  EXPECT_TRUE(std::get<0>(at_once) == std::get<0>(one_by_one));
  EXPECT_EQ(std::get<1>(at_once), std::get<1>(one_by_one));
  EXPECT_EQ(std::get<2>(at_once), std::get<2>(one_by_one));
}

// Empty images, and images whose header claims more than their 64 KiB
// segment holds (65535 x 65535 would be 4 Gi pixels of reading).
TEST_F(DrawTest, EmptyAndOversizedImagesDrawNothing) {
  for (auto [w, h] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{65535, 65535}, std::pair{256, 257}}) {
    FarPtr img = place_image(w, h, {1, 2, 3, 4, 5});
    auto masks = map_masks_during([&] { mx_draw_image(0, 0, img, 0); });
    EXPECT_TRUE(masks.empty());
  }
  expect_only([](int, int) { return false; }, [](int, int) { return 0; });
}

// A font sheet of 16 x 8 cells of 8 x 10 pixels; cell k has ink where
// (column + row + k) % 3 == 0, so every cell looks different.
class CharTest : public DrawTest {
 protected:
  static constexpr int kCw = 8, kCh = 10, kW = 16 * kCw, kH = 8 * kCh;
  static bool ink(int k, int col, int row) { return (col + row + k) % 3 == 0; }
  CharTest() {
    std::vector<std::uint8_t> p(kW * kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        int k = (y / kCh) * 16 + x / kCw;
        p[y * kW + x] = ink(k, x % kCw, y % kCh) ? std::uint8_t(1 + k) : 0;
      }
    sheet_ = place_image(kW, kH, p);
  }
  void expect_char(int c, int x, int y, int rows_shown) {
    expect_only(
        [&](int px, int py) {
          return px >= x && px < x + kCw && py >= y && py < y + rows_shown && ink(c - 32, px - x, py - y);
        },
        [](int, int) { return 100; });
  }
  FarPtr sheet_;
};

TEST_F(CharTest, CornerCellsOfTheSheet) {
  for (int c : {32, 47, 48, 159}) {
    mx_init(0, 0);
    mx_draw_char(21, 30, c, 100, sheet_);
    expect_char(c, 21, 30, kCh);
    if (HasFatalFailure()) return;
  }
}

TEST_F(CharTest, CharacterIsCutBelowRow239AndNotDrawnFromOffTheScreen) {
  mx_draw_char(40, 235, 65, 100, sheet_);
  expect_char(65, 40, 235, 5);
  mx_init(0, 0);
  for (int y : {240, -1, -5}) mx_draw_char(40, y, 65, 100, sheet_);
  expect_only([](int, int) { return false; }, [](int, int) { return 0; });
}

TEST_F(CharTest, CharactersOutsideTheSheetAndSheetsTooSmallOrTooLargeDrawNothing) {
  for (int c : {31, 160, -96, 0}) mx_draw_char(0, 0, c, 100, sheet_);
  FarPtr narrow = place_image(15, 80, std::vector<std::uint8_t>(15 * 80, 1), FarPtr(0x4000, 0));
  FarPtr low = place_image(128, 7, std::vector<std::uint8_t>(128 * 7, 1), FarPtr(0x5000, 0));
  // 16 x 4096 bytes: its record does not fit in 64 KiB.
  FarPtr tall = place_image(16, 4096, std::vector<std::uint8_t>(16 * 10, 1), FarPtr(0x6000, 0));
  mx_draw_char(0, 0, 65, 100, narrow);
  mx_draw_char(0, 0, 65, 100, low);
  mx_draw_char(0, 0, 32, 100, tall);
  expect_only([](int, int) { return false; }, [](int, int) { return 0; });
}

TEST_F(CharTest, InkSetsTheMapMaskPerPixel) {
  // Cell 0's first row has ink at columns 0, 3, 6: planes 1, 0, 3 from x = 1.
  FarPtr one_row = place_image(
      16 * 8, 8 * 1,
      [] {
        std::vector<std::uint8_t> p(128 * 8, 0);
        p[0] = p[3] = p[6] = 1;
        return p;
      }(),
      FarPtr(0x4000, 0));
  auto masks = map_masks_during([&] { mx_draw_char(1, 0, 32, 100, one_row); });
  EXPECT_EQ(masks, (std::vector<std::uint8_t>{0x22, 0x11, 0x88}));
  EXPECT_EQ(pixel(1, 0), 100);
  EXPECT_EQ(pixel(4, 0), 100);
  EXPECT_EQ(pixel(7, 0), 100);
}

}  // namespace
}  // namespace kova::test
