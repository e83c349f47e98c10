#include "tools/pix_files.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kova::tools {

namespace {

// The first `limit` bytes of a file (all of it when shorter): a file is
// never read further than its format can use, however large it is.
std::vector<std::uint8_t> read_at_most(const std::string& path, std::size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::vector<std::uint8_t> bytes(limit);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(limit));
  if (in.bad()) throw std::runtime_error("cannot read " + path);
  bytes.resize(std::size_t(in.gcount()));
  return bytes;
}

std::string size_of(const std::string& path, std::size_t read) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return std::to_string(ec ? read : size);
}

}  // namespace

PixFile read_pix(const std::string& path) {
  std::vector<std::uint8_t> bytes = read_at_most(path, 4 + kMaxPixPixels);
  if (bytes.size() < 4) throw std::runtime_error(path + ": too short for an image header");
  PixFile pix;
  pix.width = bytes[0] | (bytes[1] << 8);
  pix.height = bytes[2] | (bytes[3] << 8);
  std::uint64_t n = std::uint64_t(pix.width) * std::uint64_t(pix.height);
  if (n == 0) throw std::runtime_error(path + ": the image is empty (" + std::to_string(pix.width) + " x " +
                                       std::to_string(pix.height) + ")");
  if (n > kMaxPixPixels)
    throw std::runtime_error(path + ": " + std::to_string(n) + " pixels; an image holds at most " +
                             std::to_string(kMaxPixPixels));
  if (bytes.size() < 4 + n)
    throw std::runtime_error(path + ": truncated: " + std::to_string(bytes.size() - 4) + " of " + std::to_string(n) +
                             " pixel bytes");
  pix.pixels.assign(bytes.begin() + 4, bytes.begin() + 4 + std::ptrdiff_t(n));
  return pix;
}

void write_pix(const std::string& path, const PixFile& pix) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot create " + path);
  const char header[4] = {char(pix.width & 0xFF), char(pix.width >> 8), char(pix.height & 0xFF),
                          char(pix.height >> 8)};
  out.write(header, 4);
  out.write(reinterpret_cast<const char*>(pix.pixels.data()), std::streamsize(pix.pixels.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

Palette read_palette(const std::string& path) {
  Palette palette{};
  std::vector<std::uint8_t> bytes = read_at_most(path, palette.size() + 1);
  if (bytes.size() != palette.size())
    throw std::runtime_error(path + ": a palette file has 768 bytes, this one " + size_of(path, bytes.size()));
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] > 63)
      throw std::runtime_error(path + ": level " + std::to_string(bytes[i]) + " of colour " + std::to_string(i / 3) +
                               " is above the DAC's 63");
    palette[i] = bytes[i];
  }
  return palette;
}

std::array<std::uint8_t, 768> palette_rgb(const Palette& palette) {
  std::array<std::uint8_t, 768> rgb{};
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = std::uint8_t((palette[i] << 2) | (palette[i] >> 4));
  return rgb;
}

}  // namespace kova::tools
