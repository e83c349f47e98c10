// The PNG functions of a build made without libpng (the WebAssembly page,
// where frames go to a canvas): each says so instead of writing or reading.
#include <stdexcept>

#include "pc/host/png_image.h"

namespace kova {

namespace {
[[noreturn]] void no_png(const std::string& path) {
  throw std::runtime_error(path + ": this build of kova has no PNG support (libpng was not found)");
}
}  // namespace

void write_png_rgb(const std::string& path, int, int, const std::uint8_t*) { no_png(path); }
void write_png_indexed(const std::string& path, int, int, const std::uint8_t*, const std::uint8_t*, int) {
  no_png(path);
}
void write_png_rgba(const std::string& path, int, int, const std::uint8_t*) { no_png(path); }
RgbaImage read_png_rgba(const std::string& path, std::uint64_t) { no_png(path); }

}  // namespace kova
