#pragma once
// The live front end's window: the VGA's frames drawn straight into the
// window's own surface (no GPU or OpenGL), at the largest integer scale that
// fits, centred on black. The window never gets smaller than one frame at
// scale 1; a window that is somehow smaller still shows the whole frame,
// scaled down. A frame is drawn only when it differs from the one shown, and
// then only the rows that changed (in bands of rows, each as wide as its
// changes), which is all that is sent to the display.
#if KOVA_HAVE_SDL2
#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/machine/clock.h"

namespace kova {
struct VideoFrame;
}

namespace kova::tools {

// A displayed frame of the virtual VGA, kept until its time to be shown.
struct StoredFrame {
  std::uint64_t number = 0;
  Ticks when = 0;
  int width = 0, height = 0;
  bool blank = true;                  // text modes, screen off: black
  std::vector<std::uint8_t> indexed;  // width * height DAC indexes
  std::array<std::uint8_t, 768> palette{};

  void assign(const VideoFrame& frame);
  bool same_picture(const StoredFrame& other) const;
};

class LiveWindow {
 public:
  LiveWindow() = default;
  ~LiveWindow() { close(); }
  LiveWindow(const LiveWindow&) = delete;
  LiveWindow& operator=(const LiveWindow&) = delete;

  // Opens the window on the display; false with the reason.
  bool open(const std::string& title, std::string& error);
  void close();
  bool is_open() const { return window_ != nullptr; }
  std::uint32_t id() const { return window_ ? SDL_GetWindowID(window_) : 0; }

  // Shows `frame`; false when it is the picture already shown (nothing drawn).
  bool show(const StoredFrame& frame);
  // The window was resized, exposed or restored: draw it whole again.
  void redraw();
  void toggle_full_screen();
  void hide();
  // The display's refresh rate (60 when it does not say).
  double refresh_hz() const { return refresh_hz_; }

 private:
  bool draw();
  // The bands of `frame` that differ from the picture shown, in frame
  // pixels, into changed_; false when a whole draw is needed instead.
  bool find_changes(const StoredFrame& frame);
  void fill_lut(SDL_PixelFormat* format);
  void draw_scaled_4(SDL_Surface* surface, int scale, int x0, int y0, const SDL_Rect& part);
  bool draw_fitted(SDL_Surface* surface, SDL_Rect& picture);

  SDL_Window* window_ = nullptr;
  double refresh_hz_ = 60;
  bool full_screen_ = false;
  bool whole_ = true;  // the next draw clears and sends the whole window
  SDL_Rect last_picture_{};
  std::vector<SDL_Rect> changed_;  // empty: the whole picture
  std::vector<SDL_Rect> sent_;     // the same in window pixels
  StoredFrame shown_;
  std::uint32_t lut_[256] = {};
  std::array<std::uint8_t, 768> lut_palette_{};
  std::uint32_t lut_format_ = 0;
  bool lut_valid_ = false;
  SDL_Surface* fitted_ = nullptr;  // the frame at scale 1, for a window too small or not 32-bit
};

}  // namespace kova::tools
#endif
