#pragma once
/// @file
/// The Mode-X graphics library: 320 x 240 unchained 256-colour VGA with four
/// pages of video memory, drawn one while another is shown.
///
/// Pixel (x, y) of a page lies in plane x mod 4 at byte offset
/// page start + row_offset[y] + x div 4 of segment A000; the sequencer's map
/// mask chooses the planes a write reaches. Offsets are 16-bit and wrap.
/// The library is DOS-program code: it reaches the VGA only through its ports
/// and video memory, the BIOS through int 10h and files through DOS int 21h,
/// so its functions run inside a program started with kova::Pc::run(). It is
/// not re-entrant and is called from the program's main line only; it needs
/// neither the sound driver nor interrupts.
///
/// Arguments are the program's 16-bit ints (only their low 16 bits count);
/// images and names are far pointers into guest memory. Colours are indexes
/// into the VGA's DAC (0 to 255; only the low byte counts). The library has no
/// shut-down function: a program returns to text mode with
/// kova::rtl::textmode(3).
//
//   setup.cpp    mx_init, pages, the retrace-synchronised page flip
//   palette.cpp  palette files and single colours
//   rect.cpp     rectangles and pixels
//   image.cpp    images with transparency and vertical flip
//   char.cpp     characters from a font sheet
#include <array>
#include <cstdint>

#include "pc/memory/far_ptr.h"

namespace kova {

namespace rtl {
class Runtime;
}

/// The library's data, one set per program, initialised at load time.
struct ModexState {
  /// The state of a program just loaded; its palette buffer lies in the
  /// program's data segment.
  explicit ModexState(rtl::Runtime& runtime);

  std::uint16_t row_bytes = 80;                 ///< video memory bytes per screen row
  std::uint16_t page_bytes = 19200;             ///< video memory bytes per page
  std::array<std::uint16_t, 480> row_offset{};  ///< y * row_bytes (16-bit), after mx_init
  std::array<std::uint16_t, 4> page_offset{};   ///< k * page_bytes (16-bit), after mx_init
  std::uint16_t draw_offset = 0;                ///< start of the page drawing goes to
  std::uint16_t show_offset = 0;                ///< start of the page on display
  FarPtr palette_buffer;                        ///< 768 bytes in the program's data: the last palette file read
  std::uint16_t image_row = 0;                  ///< screen row counter of mx_draw_image
  std::uint16_t char_row = 0;                   ///< screen row counter of mx_draw_char
};

/// The running program's library data (made on first use).
ModexState& mx_state();

/// One CRT controller register write: the register's index and its value.
struct CrtcPair {
  std::uint8_t index;  ///< CRTC register index (port 0x3D4)
  std::uint8_t value;  ///< the value written to it (port 0x3D5)
};
/// The CRT controller registers that turn mode 13h into the 480-line,
/// 60 Hz timing with 240 double-scanned rows, written in this order.
inline constexpr std::array<CrtcPair, 10> mode_x_crtc_table{{
    {0x06, 0x0D},  // vertical total
    {0x07, 0x3E},  // overflow
    {0x09, 0x41},  // maximum scan line: two scan lines per row
    {0x10, 0xEA},  // vertical retrace start
    {0x11, 0xAC},  // vertical retrace end (protects registers 0-7 again)
    {0x12, 0xDF},  // vertical display end: 480 lines
    {0x14, 0x00},  // underline location: double-word addressing off
    {0x15, 0xE7},  // start vertical blanking
    {0x16, 0x06},  // end vertical blanking
    {0x17, 0xE3},  // mode control: byte addressing
}};

/// Enters Mode X: sets mode 13h through the BIOS (int 10h), unchains the
/// four planes, programs the 480-line timing (mode_x_crtc_table) and clears
/// all of video memory. Builds the row and page tables from `row_bytes` and
/// `page_bytes` (0 selects 80 bytes per row and 19200 per page: pages at 0,
/// 19200, 38400 and 57600, of which page 3 wraps over page 0 after its row 99).
/// `row_bytes` only sets how drawing steps from row to row; the displayed row
/// stays 320 pixels. Drawing and display pages are left as they were.
void mx_init(int row_bytes, int page_bytes);
/// Makes drawing go to page `page & 3`.
void mx_set_draw_page(int page);
/// Shows page `page & 3`: waits for the display area, sets the CRTC start
/// address, and returns once the vertical retrace has begun, when the new
/// page is on screen and the one shown before may be drawn on. The VGA hands
/// the frame it displays from that retrace to its frame sinks
/// (kova::Vga::add_frame_sink()). At 60 frames a second, a loop of draw and
/// show runs at the display's rate.
void mx_show_page(int page);
/// Loads a palette file into the DAC: 768 bytes of red, green, blue 6-bit
/// levels (0 to 63) for colours 0 to 255, read through DOS and loaded with
/// int 10h AX = 1012h. A shorter file leaves the later colours as the last
/// file read gave them (black at first).
/// @return 0 when the file was opened, -1 when not (the DAC is then unchanged).
int mx_load_palette(FarPtr name);
/// @overload
int mx_load_palette(const char* name);
/// Sets DAC entry `index` to the 6-bit levels `red`, `green`, `blue` (0 to
/// 63), each from the low byte of its argument.
void mx_set_color(int index, int red, int green, int blue);

/// Fills the rectangle with corners (x1, y1) and (x2, y2), both included,
/// in `colour` on the drawing page; it is not clipped. A top row outside the
/// row table (0 to 479) draws nothing.
void mx_fill_rect(int x1, int y1, int x2, int y2, int colour);
/// Sets one pixel of the drawing page to `colour`, clipped to 320 x 240.
void mx_put_pixel(int x, int y, int colour);
/// Draws a PixImage (a width word, a height word, then the pixels row by
/// row; pixel 0 is transparent) with its top-left corner at (x, y), upside
/// down when flip != 0. Rows outside screen rows 0 to 239 are skipped (an
/// image above the top loses its first -y rows); there is no horizontal
/// clipping. An empty image, and one whose w x h + 4 bytes do not fit in
/// 64 KiB (a damaged header), draw nothing.
void mx_draw_image(int x, int y, FarPtr image, int flip);
/// Draws character `c` (32 to 159) of a font sheet, a PixImage of 16 x 8
/// cells, its ink (every pixel that is not 0) in `colour`, with its top-left
/// corner at (x, y); cut below row 239, nothing at all when it starts
/// outside rows 0 to 239. Other characters, sheets under 16 x 8 pixels and
/// sheets larger than 64 KiB draw nothing.
void mx_draw_char(int x, int y, int c, int colour, FarPtr sheet);

}  // namespace kova
