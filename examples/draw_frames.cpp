// draw_frames OUT_DIR [FRAMES]: draws a red square moving across a blue
// sky in Mode X (320 x 240, 256 colours) on a virtual PC's VGA, one page
// drawn while the other is shown, and writes each frame the VGA displayed as
// OUT_DIR/frame_NNNNNN.png (the frame's number since power-on). FRAMES is
// 30 unless given (half a second at the mode's 60 Hz).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <kova/modex.h>
#include <kova/pc.h>

namespace {
constexpr int kSky = 1, kSquare = 2, kGround = 3;
constexpr int kSquareSize = 20, kSquareTop = 100, kGroundTop = 200;

// One picture: sky, ground, a white line on the horizon and the square with
// its left edge at x.
void draw_scene(int x) {
  kova::mx_fill_rect(0, 0, 319, kGroundTop - 1, kSky);
  kova::mx_fill_rect(0, kGroundTop, 319, 239, kGround);
  for (int px = 0; px < 320; px += 2) kova::mx_put_pixel(px, kGroundTop - 1, 15);
  kova::mx_fill_rect(x, kSquareTop, x + kSquareSize - 1, kSquareTop + kSquareSize - 1, kSquare);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: draw_frames OUT_DIR [FRAMES]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const int frames = argc == 3 ? std::atoi(argv[2]) : 30;
  if (frames < 1 || frames > 36) {
    std::fprintf(stderr, "draw_frames: FRAMES is 1 to 36 (the square leaves the screen after that)\n");
    return 2;
  }
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!std::filesystem::is_directory(folder)) {
    std::fprintf(stderr, "draw_frames: %s: cannot make the folder\n", folder.c_str());
    return 1;
  }

  kova::Pc pc;
  kova::Vga& vga = pc.vga();
  auto program = [&]() -> int {
    kova::mx_init(0, 0);                   // Mode X, 80 bytes a row, four pages of 19200 bytes
    kova::mx_set_color(kSky, 12, 24, 48);  // DAC levels are 0 to 63
    kova::mx_set_color(kSquare, 63, 0, 0);
    kova::mx_set_color(kGround, 10, 30, 10);
    kova::mx_set_color(15, 63, 63, 63);
    // The VGA offers each displayed frame to its sinks at the start of the
    // vertical retrace. mx_show_page returns once the retrace that shows the
    // page has begun, so from the next frame number on, frame k shows the
    // page drawn for step k.
    kova::PngFrameSink sink = kova::PngFrameSink::every(folder, 1, vga.frames());
    vga.add_frame_sink(&sink);
    for (int k = 0; k < frames; ++k) {
      kova::mx_set_draw_page(k & 1);  // draw the page that is not shown
      draw_scene(10 + 8 * k);
      kova::mx_show_page(k & 1);
    }
    vga.remove_frame_sink(&sink);
    kova::rtl::textmode(3);
    kova::rtl::printf("%d frames written to %s\n", int(sink.written()), folder.c_str());
    return 0;
  };
  try {
    return pc.run(program);
  } catch (const kova::GuestFault& fault) {
    std::fprintf(stderr, "draw_frames: the virtual PC stopped: %s\n", fault.what());
    return 3;
  } catch (const std::exception& e) {  // a frame that could not be written
    std::fprintf(stderr, "draw_frames: %s\n", e.what());
    return 1;
  }
}
