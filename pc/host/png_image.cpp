#include "pc/host/png_image.h"

#include <png.h>

#include <cstring>
#include <stdexcept>

namespace kova {

namespace {

void write_png(const std::string& path, int width, int height, const std::uint8_t* pixels, png_uint_32 format,
               int channels, const std::uint8_t* colour_map = nullptr, int colours = 0) {
  if (width <= 0 || height <= 0) throw std::runtime_error(path + ": an image needs at least one pixel");
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = format;
  image.colormap_entries = png_uint_32(colours);
  // Frames are written while the machine runs: speed over file size.
  image.flags = PNG_IMAGE_FLAG_FAST;
  if (!png_image_write_to_file(&image, path.c_str(), 0, pixels, png_int_32(width * channels), colour_map)) {
    std::string why = image.message;
    png_image_free(&image);
    throw std::runtime_error("cannot write " + path + ": " + why);
  }
}

}  // namespace

void write_png_rgb(const std::string& path, int width, int height, const std::uint8_t* rgb) {
  write_png(path, width, height, rgb, PNG_FORMAT_RGB, 3);
}

void write_png_indexed(const std::string& path, int width, int height, const std::uint8_t* indexes,
                       const std::uint8_t* colour_map, int colours) {
  if (colours < 1 || colours > 256) throw std::runtime_error(path + ": a colour map has 1 to 256 entries");
  write_png(path, width, height, indexes, PNG_FORMAT_RGB_COLORMAP, 1, colour_map, colours);
}

void write_png_rgba(const std::string& path, int width, int height, const std::uint8_t* rgba) {
  write_png(path, width, height, rgba, PNG_FORMAT_RGBA, 4);
}

RgbaImage read_png_rgba(const std::string& path, std::uint64_t max_pixels) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    std::string why = image.message;
    png_image_free(&image);
    throw std::runtime_error("cannot read " + path + ": " + why);
  }
  // The header alone names the size: a few bytes can claim gigabytes.
  const std::uint64_t pixels = std::uint64_t(image.width) * image.height;
  if (pixels > max_pixels) {
    png_image_free(&image);
    throw std::runtime_error(path + ": " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                             " = " + std::to_string(pixels) + " pixels; at most " + std::to_string(max_pixels) +
                             " are read");
  }
  image.format = PNG_FORMAT_RGBA;
  RgbaImage out;
  out.width = int(image.width);
  out.height = int(image.height);
  out.rgba.resize(std::size_t(pixels) * 4);
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
    std::string why = image.message;
    png_image_free(&image);
    throw std::runtime_error("cannot read " + path + ": " + why);
  }
  return out;
}

}  // namespace kova
