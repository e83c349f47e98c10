#pragma once
// The image and palette files of the Mode-X library, read and written on
// the host: PixImage (width word, height word, pixels row by row, 0 is
// transparent; the whole record within 64 KiB) and 768-byte palette files
// (red, green, blue 6-bit levels of colours 0 to 255). What makes a file
// one of them is in tools/host_formats.h.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kova::tools {

// Width * height of the largest image whose record fits in 65536 bytes.
inline constexpr std::uint32_t kMaxPixPixels = 65532;

struct PixFile {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

using Palette = std::array<std::uint8_t, 768>;

// Each throws std::runtime_error with a message naming the file ('-' is
// standard input or output).
PixFile read_pix(const std::string& path);
void write_pix(const std::string& path, const PixFile& pix);
Palette read_palette(const std::string& path);
// The palette's colours as the VGA shows them, 8 bits per level.
std::array<std::uint8_t, 768> palette_rgb(const Palette& palette);

}  // namespace kova::tools
