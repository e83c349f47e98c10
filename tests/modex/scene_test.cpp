// A small scene drawn on two pages and flipped: the frame the VGA displays
// must be the expected picture, pixel for pixel and colour for colour.
#include <gtest/gtest.h>

#include "modex/modex.h"
#include "modex_fixture.h"

namespace kova::test {
namespace {

// The expected picture, painted plainly, one byte per pixel.
struct Picture {
  std::vector<std::uint8_t> px = std::vector<std::uint8_t>(320 * 240, 0);
  void rect(int x1, int y1, int x2, int y2, std::uint8_t c) {
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) px[y * 320 + x] = c;
  }
  void image(int x0, int y0, int w, int h, const std::vector<std::uint8_t>& p, bool flip) {
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        std::uint8_t v = p[(flip ? h - 1 - r : r) * w + c];
        int y = y0 + r;
        if (v && y >= 0 && y < 240) px[y * 320 + x0 + c] = v;
      }
  }
};

class SceneTest : public ModexTest {};

TEST_F(SceneTest, TheDisplayedFrameIsThePageJustShown) {
  for (int i = 0; i < 16; ++i) mx_set_color(i, i * 4, 63 - i * 4, (i * 9) % 64);

  std::vector<std::uint8_t> ball(13 * 11);
  for (int r = 0; r < 11; ++r)
    for (int c = 0; c < 13; ++c)
      ball[r * 13 + c] = ((c - 6) * (c - 6) + (r - 5) * (r - 5) <= 30) ? 1 + (r + c) % 15 : 0;
  FarPtr ball_img = place_image(13, 11, ball);

  Picture page0, page1;
  mx_set_draw_page(0);
  mx_fill_rect(0, 0, 319, 239, 2);
  page0.rect(0, 0, 319, 239, 2);
  mx_fill_rect(30, 40, 101, 77, 5);
  page0.rect(30, 40, 101, 77, 5);
  mx_draw_image(57, -3, ball_img, 0);
  page0.image(57, -3, 13, 11, ball, false);

  mx_set_draw_page(1);
  mx_fill_rect(319, 239, 0, 0, 7);
  page1.rect(0, 0, 319, 239, 7);
  mx_fill_rect(3, 190, 260, 239, 0);
  page1.rect(3, 190, 260, 239, 0);
  for (int i = 0; i < 5; ++i) {
    mx_draw_image(20 + 41 * i, 100 + 3 * i, ball_img, i & 1);
    page1.image(20 + 41 * i, 100 + 3 * i, 13, 11, ball, i & 1);
  }
  mx_draw_image(250, 233, ball_img, 0);
  page1.image(250, 233, 13, 11, ball, false);

  MemoryFrameSink sink(true);
  vga().add_frame_sink(&sink);
  mx_show_page(0);
  mx_show_page(1);
  vga().remove_frame_sink(&sink);
  ASSERT_EQ(sink.frames().size(), 2u);

  const Picture* want[] = {&page0, &page1};
  for (int f = 0; f < 2; ++f) {
    const CapturedFrame& frame = sink.frames()[f];
    ASSERT_EQ(frame.width, 320);
    ASSERT_EQ(frame.height, 240);
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x) {
        std::uint8_t index = want[f]->px[y * 320 + x];
        ASSERT_EQ(frame.index_at(x, y), index) << "frame " << f << " pixel " << x << "," << y;
        auto dac = vga().dac(index);
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(frame.rgb[(std::size_t(y) * 320 + x) * 3 + c], (dac[c] << 2) | (dac[c] >> 4));
      }
  }
}

}  // namespace
}  // namespace kova::test
