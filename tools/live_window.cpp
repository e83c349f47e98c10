#include "tools/live_window.h"

#if KOVA_HAVE_SDL2
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "pc/host/frame_sink.h"

namespace kova::tools {

namespace {
// The Mode-X frame: the window's smallest size, and its first at scale 3
// (or the largest scale the display's free area takes).
constexpr int kFrameW = 320, kFrameH = 240, kFirstScale = 3;
// More bands than this are drawn as one, from the first to the last.
constexpr std::size_t kMaxBands = 16;
}  // namespace

void StoredFrame::assign(const VideoFrame& f) {
  number = f.number;
  when = f.when;
  width = f.width;
  height = f.height;
  blank = f.indexed == nullptr || f.palette == nullptr;
  if (blank) return;
  indexed.assign(f.indexed, f.indexed + std::size_t(f.width) * std::size_t(f.height));
  std::copy_n(f.palette, palette.size(), palette.begin());
}

bool StoredFrame::same_picture(const StoredFrame& o) const {
  if (blank || o.blank) return blank == o.blank;
  return width == o.width && height == o.height && palette == o.palette && indexed == o.indexed;
}

bool LiveWindow::open(const std::string& title, std::string& error) {
  // The window's own surface, drawn by the processor: no OpenGL context
  // (Mesa's software OpenGL costs several times more for the same picture).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    return false;
  }
  // When no display answers, SDL falls back to drawing off screen: a window
  // nobody sees. Only a person who asks for such a driver gets one.
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!(asked && *asked) && driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    error = "no X11 or Wayland display answered";
    return false;
  }
  int scale = kFirstScale;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0)
    while (scale > 1 && (kFrameW * scale > usable.w || kFrameH * scale > usable.h)) --scale;
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kFrameW * scale,
                             kFrameH * scale, SDL_WINDOW_RESIZABLE);
  if (!window_) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  SDL_SetWindowMinimumSize(window_, kFrameW, kFrameH);
  SDL_DisplayMode mode;
  if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0) refresh_hz_ = mode.refresh_rate;
  redraw();
  return true;
}

void LiveWindow::close() {
  if (!window_) return;
  if (fitted_) SDL_FreeSurface(fitted_);
  fitted_ = nullptr;
  SDL_DestroyWindow(window_);
  window_ = nullptr;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool LiveWindow::show(const StoredFrame& frame) {
  if (!whole_ && frame.same_picture(shown_)) return false;
  if (find_changes(frame)) {
    const std::size_t w = std::size_t(frame.width);
    for (const SDL_Rect& r : changed_)
      std::copy_n(&frame.indexed[std::size_t(r.y) * w], std::size_t(r.h) * w, &shown_.indexed[std::size_t(r.y) * w]);
  } else {
    changed_.clear();
    shown_.width = frame.width;
    shown_.height = frame.height;
    shown_.blank = frame.blank;
    if (!frame.blank) {
      shown_.indexed = frame.indexed;
      shown_.palette = frame.palette;
    }
  }
  shown_.number = frame.number;
  shown_.when = frame.when;
  return draw();
}

bool LiveWindow::find_changes(const StoredFrame& f) {
  changed_.clear();
  if (whole_ || f.blank || shown_.blank || f.width != shown_.width || f.height != shown_.height ||
      f.palette != shown_.palette)
    return false;
  const int w = f.width;
  for (int y = 0; y < f.height; ++y) {
    const std::uint8_t* now = &f.indexed[std::size_t(y) * std::size_t(w)];
    const std::uint8_t* was = &shown_.indexed[std::size_t(y) * std::size_t(w)];
    if (std::memcmp(now, was, std::size_t(w)) == 0) continue;
    int x0 = 0, x1 = w - 1;
    while (now[x0] == was[x0]) ++x0;
    while (now[x1] == was[x1]) --x1;
    SDL_Rect* band = changed_.empty() ? nullptr : &changed_.back();
    if (band && band->y + band->h == y) {  // the band goes on
      int right = std::max(band->x + band->w, x1 + 1);
      band->x = std::min(band->x, x0);
      band->w = right - band->x;
      ++band->h;
    } else {
      changed_.push_back({x0, y, x1 - x0 + 1, 1});
    }
  }
  if (changed_.size() > kMaxBands) {
    SDL_Rect all = changed_.front();
    for (const SDL_Rect& r : changed_) SDL_UnionRect(&all, &r, &all);
    changed_.assign(1, all);
  }
  return true;
}

void LiveWindow::redraw() {
  whole_ = true;
  draw();
}

void LiveWindow::toggle_full_screen() {
  full_screen_ = !full_screen_;
  SDL_SetWindowFullscreen(window_, full_screen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  redraw();
}

void LiveWindow::hide() {
  if (window_) SDL_HideWindow(window_);
}

void LiveWindow::fill_lut(SDL_PixelFormat* format) {
  if (lut_valid_ && lut_format_ == format->format && lut_palette_ == shown_.palette) return;
  for (int i = 0; i < 256; ++i)
    lut_[i] = SDL_MapRGB(format, shown_.palette[i * 3], shown_.palette[i * 3 + 1], shown_.palette[i * 3 + 2]);
  lut_palette_ = shown_.palette;
  lut_format_ = format->format;
  lut_valid_ = true;
}

// Part of the frame at an integer scale into a 32-bit surface: each source
// row widened once, then copied for the rows it covers.
void LiveWindow::draw_scaled_4(SDL_Surface* surface, int scale, int x0, int y0, const SDL_Rect& part) {
  fill_lut(surface->format);
  const std::size_t w = std::size_t(shown_.width), pitch = std::size_t(surface->pitch);
  auto* base = static_cast<std::uint8_t*>(surface->pixels);
  const std::size_t row_bytes = std::size_t(part.w) * std::size_t(scale) * 4;
  for (int y = part.y; y < part.y + part.h; ++y) {
    std::uint8_t* first = base + std::size_t(y0 + y * scale) * pitch + std::size_t(x0 + part.x * scale) * 4;
    auto* out = reinterpret_cast<std::uint32_t*>(first);
    const std::uint8_t* in = &shown_.indexed[std::size_t(y) * w + std::size_t(part.x)];
    for (int x = 0; x < part.w; ++x) {
      std::uint32_t v = lut_[in[x]];
      for (int k = 0; k < scale; ++k) *out++ = v;
    }
    for (int r = 1; r < scale; ++r) std::memcpy(first + std::size_t(r) * pitch, first, row_bytes);
  }
}

// Any other window: the frame at scale 1, stretched by SDL into `picture`
// (an integer scale when one fits, else the whole frame made smaller).
bool LiveWindow::draw_fitted(SDL_Surface* surface, SDL_Rect& picture) {
  const int w = shown_.width, h = shown_.height;
  if (!fitted_ || fitted_->w != w || fitted_->h != h) {
    if (fitted_) SDL_FreeSurface(fitted_);
    fitted_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888);
    if (!fitted_) return false;
  }
  fill_lut(fitted_->format);
  for (int y = 0; y < h; ++y) {
    auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(fitted_->pixels) +
                                                 std::size_t(y) * std::size_t(fitted_->pitch));
    const std::uint8_t* in = &shown_.indexed[std::size_t(y) * std::size_t(w)];
    for (int x = 0; x < w; ++x) out[x] = lut_[in[x]];
  }
  return SDL_BlitScaled(fitted_, nullptr, surface, &picture) == 0;
}

bool LiveWindow::draw() {
  SDL_Surface* surface = window_ ? SDL_GetWindowSurface(window_) : nullptr;
  if (!surface) return false;
  SDL_Rect picture{0, 0, surface->w, surface->h};
  int scale = 0;
  if (!shown_.blank) {
    const int w = shown_.width, h = shown_.height;
    scale = std::min(surface->w / w, surface->h / h);
    if (scale >= 1) {
      picture = {(surface->w - w * scale) / 2, (surface->h - h * scale) / 2, w * scale, h * scale};
    } else {
      // Smaller than one frame: the whole frame, scaled down, never cropped.
      double f = std::min(double(surface->w) / w, double(surface->h) / h);
      int pw = std::max(1, int(w * f)), ph = std::max(1, int(h * f));
      picture = {(surface->w - pw) / 2, (surface->h - ph) / 2, pw, ph};
    }
    if (!SDL_RectEquals(&picture, &last_picture_)) whole_ = true;  // the black border moves
    last_picture_ = picture;
  }
  const bool fast = !shown_.blank && scale >= 1 && surface->format->BytesPerPixel == 4;
  if (whole_ || shown_.blank || !fast) changed_.clear();
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  if (whole_ || shown_.blank) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  bool ok = true;
  sent_.clear();
  if (fast) {
    const SDL_Rect all{0, 0, shown_.width, shown_.height};
    if (changed_.empty()) changed_.push_back(all);
    for (const SDL_Rect& r : changed_) {
      draw_scaled_4(surface, scale, picture.x, picture.y, r);
      sent_.push_back({picture.x + r.x * scale, picture.y + r.y * scale, r.w * scale, r.h * scale});
    }
  } else if (!shown_.blank) {
    ok = draw_fitted(surface, picture);
    sent_.push_back(picture);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (whole_ || shown_.blank) SDL_UpdateWindowSurface(window_);
  else SDL_UpdateWindowSurfaceRects(window_, sent_.data(), int(sent_.size()));
  whole_ = false;
  return ok;
}

}  // namespace kova::tools
#endif
