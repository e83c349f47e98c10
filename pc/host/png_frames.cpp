#include "pc/host/png_frames.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

#include "pc/host/png_image.h"

namespace kova {

PngFrameSink::PngFrameSink(std::string folder, std::uint64_t every, std::uint64_t first,
                           std::set<std::uint64_t> numbers)
    : folder_(std::move(folder)), every_(every), first_(first), numbers_(std::move(numbers)) {}

PngFrameSink PngFrameSink::every(std::string folder, std::uint64_t n, std::uint64_t first) {
  if (n == 0) throw std::invalid_argument("PNG frames: the frame step must be at least 1");
  return PngFrameSink(std::move(folder), n, first, {});
}

PngFrameSink PngFrameSink::listed(std::string folder, std::set<std::uint64_t> numbers) {
  return PngFrameSink(std::move(folder), 0, 0, std::move(numbers));
}

bool PngFrameSink::wants(std::uint64_t number) {
  if (every_) return number >= first_ && (number - first_) % every_ == 0;
  return numbers_.contains(number);
}

std::string PngFrameSink::path_for(std::uint64_t number) const {
  char name[40];
  std::snprintf(name, sizeof name, "frame_%06llu.png", static_cast<unsigned long long>(number));
  if (folder_.empty()) return name;
  return folder_ + (folder_.back() == '/' ? "" : "/") + name;
}

void PngFrameSink::frame(const VideoFrame& frame) {
  // 256-colour frames as indexed PNGs: a third of the data to compress.
  if (frame.indexed && frame.palette)
    write_png_indexed(path_for(frame.number), frame.width, frame.height, frame.indexed, frame.palette, 256);
  else write_png_rgb(path_for(frame.number), frame.width, frame.height, frame.rgb);
  ++written_;
}

}  // namespace kova
