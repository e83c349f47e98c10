#include "fuzz/harness/guest.h"

#include <unistd.h>

#include <algorithm>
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
  static const std::vector<std::uint8_t> zeros(0x10000);
  const std::size_t stored = std::min(size, std::min(limit, zeros.size()));
  const std::size_t cleared = std::min(limit, zeros.size()) - stored;
  m().memory().write_block(at.linear(), data, stored);
  m().memory().write_block(at.linear() + std::uint32_t(stored), zeros.data(), cleared);
  return at;
}

void Guest::idle(double seconds, const std::function<bool()>& done) {
  Machine& machine = m();
  const Ticks end = machine.now() + ticks_from_seconds(seconds);
  const Ticks step = ticks_from_seconds(0.01);
  machine.sti();
  while (machine.now() < end && !(done && done())) machine.run_until(std::min(end, machine.now() + step));
}

KeptGuest::KeptGuest(double bound_seconds, Config config, Prepare prepare, int inputs_per_pc)
    : bound_seconds_(bound_seconds), config_(config), prepare_(prepare), inputs_per_pc_(inputs_per_pc) {}

Guest* KeptGuest::next() {
  if (!guest_ || inputs_ >= inputs_per_pc_) {
    guest_.reset();  // the old PC goes before the new one takes the kv_ library
    guest_ = std::make_unique<Guest>(bound_seconds_, config_());
    prepared_ = prepare_(*guest_);
    inputs_ = 0;
  }
  ++inputs_;
  Machine& m = guest_->m();
  m.set_time_limit(m.now() + ticks_from_seconds(bound_seconds_ + kRunawayMarginSeconds));
  return prepared_ ? guest_.get() : nullptr;
}

}  // namespace kova::fuzz
