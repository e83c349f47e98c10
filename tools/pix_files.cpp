#include "tools/pix_files.h"

#include <algorithm>
#include <stdexcept>

#include "tools/host_files.h"
#include "tools/host_formats.h"
#include "tools/output_file.h"

namespace kova::tools {

namespace {

std::vector<std::uint8_t> read_all(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!read_input(path, bytes, error)) throw std::runtime_error(error);
  return bytes;
}

}  // namespace

PixFile read_pix(const std::string& path) {
  std::vector<std::uint8_t> bytes = read_all(path);
  if (std::string why = pix_problem(bytes); !why.empty()) {
    const FileKind kind = identify(bytes);
    throw std::runtime_error(
        quote(path) + " " +
        (kind != FileKind::kUnknown ? "is " + describe(kind) + ", not a Mode-X image (PIX)" : why));
  }
  PixFile pix;
  pix.width = bytes[0] | (bytes[1] << 8);
  pix.height = bytes[2] | (bytes[3] << 8);
  pix.pixels.assign(bytes.begin() + 4, bytes.end());
  return pix;
}

void write_pix(const std::string& path, const PixFile& pix) {
  std::vector<std::uint8_t> bytes(4 + pix.pixels.size());
  bytes[0] = std::uint8_t(pix.width & 0xFF);
  bytes[1] = std::uint8_t(pix.width >> 8);
  bytes[2] = std::uint8_t(pix.height & 0xFF);
  bytes[3] = std::uint8_t(pix.height >> 8);
  std::copy(pix.pixels.begin(), pix.pixels.end(), bytes.begin() + 4);
  std::string error;
  if (!write_output(path, bytes, error)) throw std::runtime_error(error);
}

Palette read_palette(const std::string& path) {
  std::vector<std::uint8_t> bytes = read_all(path);
  if (std::string why = col_problem(bytes); !why.empty()) throw std::runtime_error(quote(path) + " " + why);
  Palette palette{};
  std::copy(bytes.begin(), bytes.end(), palette.begin());
  return palette;
}

std::array<std::uint8_t, 768> palette_rgb(const Palette& palette) {
  std::array<std::uint8_t, 768> rgb{};
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = std::uint8_t((palette[i] << 2) | (palette[i] >> 4));
  return rgb;
}

}  // namespace kova::tools
