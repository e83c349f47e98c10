#pragma once
// PNG files through libpng: 8-bit RGB or RGBA images in, out.
#include <cstdint>
#include <string>
#include <vector>

namespace kova {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, rows top down
};

// Write an image; throw std::runtime_error naming the file on failure.
void write_png_rgb(const std::string& path, int width, int height, const std::uint8_t* rgb);
// An indexed image with its colour map of `colours` RGB entries.
void write_png_indexed(const std::string& path, int width, int height, const std::uint8_t* indexes,
                       const std::uint8_t* colour_map, int colours);
void write_png_rgba(const std::string& path, int width, int height, const std::uint8_t* rgba);
// The largest image read_png_rgba takes unless told otherwise: 16 Mi pixels
// (64 MiB of RGBA), far above any frame or sheet of ours.
inline constexpr std::uint64_t kPngMaxPixels = std::uint64_t(1) << 24;

// Read any PNG as 8-bit RGBA (palette, grey and 16-bit images are converted;
// images without alpha are opaque); throw std::runtime_error on failure.
// An image of more than `max_pixels` pixels is refused from its header,
// before any pixel memory is allocated.
RgbaImage read_png_rgba(const std::string& path, std::uint64_t max_pixels = kPngMaxPixels);

}  // namespace kova
