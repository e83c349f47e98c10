// PNG files imported as Mode-X images: `kova pix from-png IN.png OUT.PIX`
// with the demonstration's palette.
#include "assets/palette.h"
#include "fuzz/harness/command.h"
#include "fuzz/harness/guest.h"
#include "fuzz/harness/target.h"

namespace kova::fuzz {
namespace {

const std::string& palette_file() {
  static const std::string path = [] {
    const std::vector<std::uint8_t> palette = assets::make_palette_file();
    return write_scratch("STANDARD.COL", palette.data(), palette.size());
  }();
  return path;
}

void run(const std::uint8_t* data, std::size_t size) {
  const std::string& palette = palette_file();
  const std::string in = write_scratch("in.png", data, size);
  const std::string out = (scratch_folder() / "OUT.PIX").string();
  run_command({"pix", "from-png", in, out, "--palette", palette});
}

[[maybe_unused]] const bool added = add_target("png", run);

}  // namespace
}  // namespace kova::fuzz
