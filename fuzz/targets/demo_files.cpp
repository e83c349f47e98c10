// The demonstration's twelve files: the input's first byte picks one of
// them (modulo 12, in name order), the rest of the input replaces it, and
// the demonstration runs on the other eleven as generated until a key is
// pressed a second into the run.
#include <iterator>

#include "assets/demo_assets.h"
#include "demo/demo.h"
#include "fuzz/harness/guest.h"
#include "fuzz/harness/target.h"

namespace kova::fuzz {
namespace {

constexpr double kKeySeconds = 1.0;

struct DemoFolder {
  DemoFolder() : files(assets::generate_demo_assets()), path(scratch_folder() / "demo") {
    std::filesystem::create_directory(path);
    for (const auto& [name, bytes] : files) write_scratch("demo/" + name, bytes.data(), bytes.size());
  }
  assets::FileSet files;
  std::filesystem::path path;
};

void run_demo(const std::uint8_t* data, std::size_t size) {
  static const DemoFolder folder;
  if (size == 0) return;
  const auto& [picked, original] = *std::next(folder.files.begin(), data[0] % folder.files.size());
  const std::string name = "demo/" + picked;
  write_scratch(name, data + 1, size - 1);
  struct Restore {
    const std::string& name;
    const std::vector<std::uint8_t>& bytes;
    ~Restore() { write_scratch(name, bytes.data(), bytes.size()); }
  } restore{name, original};
  PcConfig config = fuzz_config();
  config.dos_folder = folder.path.string();
  config.time_limit_seconds = kKeySeconds + kRunawayMarginSeconds;
  Pc pc(config, &null_stream());
  pc.machine().keyboard().press_at(ticks_from_seconds(kKeySeconds), ' ');
  pc.run(demo::demo_main);
}

[[maybe_unused]] const bool added = add_target("demo_files", run_demo);

}  // namespace
}  // namespace kova::fuzz
