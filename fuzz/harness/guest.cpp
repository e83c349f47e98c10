#include "fuzz/harness/guest.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace kova::fuzz {

namespace fs = std::filesystem;

namespace {

struct ScratchFolder {
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "kova-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
      std::perror("kova fuzz: cannot make a scratch folder");
      std::abort();
    }
    path = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

}  // namespace

const fs::path& scratch_folder() {
  static const ScratchFolder folder;
  return folder.path;
}

std::string write_scratch(const std::string& name, const std::uint8_t* data, std::size_t size) {
  const fs::path path = scratch_folder() / name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  out.close();
  if (!out) {
    std::fprintf(stderr, "kova fuzz: cannot write %s\n", path.c_str());
    std::abort();
  }
  return path.string();
}

std::ostream& null_stream() {
  static std::ostream drop(nullptr);
  return drop;
}

PcConfig fuzz_config(bool fm) {
  PcConfig c;
  c.opl2 = fm;
  c.opl2_thread = false;
  c.xms_kib = 0;
  c.dos_folder = scratch_folder().string();
  return c;
}

namespace {
PcConfig bounded(PcConfig c, double bound_seconds) {
  c.time_limit_seconds = bound_seconds + kRunawayMarginSeconds;
  return c;
}
}  // namespace

Guest::Guest(double bound_seconds, PcConfig config)
    : pc_(bounded(std::move(config), bound_seconds), &null_stream()), scope_(pc_.runtime()) {
  kv_driver_start();
}

Guest::~Guest() = default;

FarPtr Guest::put(FarPtr at, const std::uint8_t* data, std::size_t size, std::size_t limit) {
  m().memory().write_block(at.linear(), data, size < limit ? size : limit);
  return at;
}

void Guest::idle(double seconds, const std::function<bool()>& done) {
  Machine& machine = m();
  const Ticks end = machine.now() + ticks_from_seconds(seconds);
  const Ticks step = ticks_from_seconds(0.01);
  machine.sti();
  while (machine.now() < end && !(done && done())) machine.run_until(std::min(end, machine.now() + step));
}

}  // namespace kova::fuzz
