// The displayed picture, as the CRTC scans it: row by row from the latched
// start address, each row `offset * 2` addresses after the one before, each
// address giving four pixels (planes 0 to 3, left to right) in the 256-colour
// modes; a row lasts (maximum scan line + 1) scan lines, twice that with
// double scanning, and is output once. Byte, word and double-word addressing
// map the CRTC's counter to plane addresses as the real card rotates it.
//
// Other modes (text, 16-colour planar) and a blanked screen give black
// frames of the display area's size.
#include <algorithm>
#include <cstring>

#include "pc/devices/vga/vga.h"
#include "pc/machine/scheduler.h"

namespace kova {

bool Vga::frame_is_blank() const {
  return !attr_.graphics() || !attr_.eight_bit_colour() || seq_.screen_off() || !attr_.display_enabled() ||
         (seq_.regs[0] & 0x03) != 0x03;
}

void Vga::frame_size(int& width, int& height) const {
  if (attr_.graphics() && attr_.eight_bit_colour()) {
    // Two dots per pixel: four pixels per character clock.
    width = crtc_.display_end_chars() * 4;
    int scan_lines = (crtc_.max_scan_line() + 1) * (crtc_.double_scan() ? 2 : 1);
    height = (timing_.display_lines + scan_lines - 1) / scan_lines;
  } else {
    width = timing_.display_dots;
    height = timing_.display_lines;
  }
  width = std::max(width, 1);
  height = std::max(height, 1);
}

void Vga::render_indexed(std::uint8_t* out, int width, int height) const {
  const int chars = width / 4;
  const auto step = std::uint16_t(crtc_.offset() * 2);
  const std::uint32_t* vram = vram_.data();
  for (int row = 0; row < height; ++row) {
    auto ma = std::uint16_t(latched_start_ + row * step);
    std::uint8_t* o = out + std::size_t(row) * std::size_t(width);
    if (crtc_.double_word()) {
      for (int c = 0; c < chars; ++c, o += 4) {
        auto a = std::uint16_t(ma + c);
        std::uint32_t cell = vram[std::uint16_t((a << 2) | (a >> 14))];
        o[0] = std::uint8_t(cell);
        o[1] = std::uint8_t(cell >> 8);
        o[2] = std::uint8_t(cell >> 16);
        o[3] = std::uint8_t(cell >> 24);
      }
    } else if (!crtc_.byte_mode()) {
      const int wrap_bit = crtc_.address_wrap() ? 15 : 13;
      for (int c = 0; c < chars; ++c, o += 4) {
        auto a = std::uint16_t(ma + c);
        std::uint32_t cell = vram[std::uint16_t((a << 1) | ((a >> wrap_bit) & 1))];
        o[0] = std::uint8_t(cell);
        o[1] = std::uint8_t(cell >> 8);
        o[2] = std::uint8_t(cell >> 16);
        o[3] = std::uint8_t(cell >> 24);
      }
    } else if (std::uint32_t(ma) + std::uint32_t(chars) <= 0x10000u) {
      // Byte mode without wrapping: Mode X's every row.
      const std::uint32_t* cells = vram + ma;
      for (int c = 0; c < chars; ++c, o += 4) {
        std::uint32_t cell = cells[c];
        o[0] = std::uint8_t(cell);
        o[1] = std::uint8_t(cell >> 8);
        o[2] = std::uint8_t(cell >> 16);
        o[3] = std::uint8_t(cell >> 24);
      }
    } else {
      for (int c = 0; c < chars; ++c, o += 4) {
        std::uint32_t cell = vram[std::uint16_t(ma + c)];
        o[0] = std::uint8_t(cell);
        o[1] = std::uint8_t(cell >> 8);
        o[2] = std::uint8_t(cell >> 16);
        o[3] = std::uint8_t(cell >> 24);
      }
    }
  }
}

void Vga::build_frame(std::uint64_t number, Ticks when) {
  wanting_.clear();
  for (FrameSink* sink : sinks_)
    if (sink->wants(number)) wanting_.push_back(sink);
  if (wanting_.empty()) return;

  VideoFrame frame;
  frame.number = number;
  frame.when = when;
  frame.refresh_hz = timing_.refresh_hz();
  frame.start_address = latched_start_;
  frame_size(frame.width, frame.height);
  std::size_t pixels = std::size_t(frame.width) * std::size_t(frame.height);
  frame_rgb_.resize(pixels * 3 + 1);  // one spare byte: colours are stored four bytes at a time
  if (frame_is_blank()) {
    std::memset(frame_rgb_.data(), 0, frame_rgb_.size());
  } else {
    frame_indexed_.resize(pixels);
    render_indexed(frame_indexed_.data(), frame.width, frame.height);
    if (rgb_table_dirty_) update_rgb_table();
    // Each colour as one 4-byte store whose fourth byte the next pixel
    // overwrites.
    std::uint32_t packed[256];
    for (int i = 0; i < 256; ++i) {
      std::uint8_t bytes[4] = {rgb_table_[i * 3], rgb_table_[i * 3 + 1], rgb_table_[i * 3 + 2], 0};
      std::memcpy(&packed[i], bytes, 4);
    }
    const std::uint8_t* in = frame_indexed_.data();
    std::uint8_t* out = frame_rgb_.data();
    for (std::size_t i = 0; i < pixels; ++i, out += 3) std::memcpy(out, &packed[in[i]], 4);
    frame.indexed = frame_indexed_.data();
    frame.palette = rgb_table_.data();
  }
  frame.rgb = frame_rgb_.data();
  for (FrameSink* sink : wanting_) sink->frame(frame);
}

CapturedFrame Vga::snapshot() {
  MemoryFrameSink capture;
  std::vector<FrameSink*> saved;
  saved.swap(sinks_);
  sinks_.push_back(&capture);
  build_frame(frames_, scheduler_.now());
  sinks_.swap(saved);
  return capture.last();
}

}  // namespace kova
