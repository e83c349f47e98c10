// OPL2 register-write traces: `kova opl-render TRACE OUT.wav`. The command
// renders as far as the trace's last sample index, however far that is;
// traces that reach past two seconds are left out, so that one run stays
// short.
#include <cctype>

#include "fuzz/harness/command.h"
#include "fuzz/harness/guest.h"
#include "fuzz/harness/target.h"

namespace kova::fuzz {
namespace {

constexpr std::uint64_t kMaxSampleIndex = 2 * 49716;

// True when some line starts with a decimal number beyond the bound.
bool reaches_too_far(const std::uint8_t* data, std::size_t size) {
  bool line_start = true;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      line_start = true;
      continue;
    }
    if (!line_start || std::isspace(data[i])) continue;
    line_start = false;
    std::uint64_t v = 0;
    for (; i < size && std::isdigit(data[i]); ++i)
      if ((v = v * 10 + (data[i] - '0')) > kMaxSampleIndex) return true;
    if (i < size && data[i] == '\n') line_start = true;
  }
  return false;
}

void run(const std::uint8_t* data, std::size_t size) {
  if (reaches_too_far(data, size)) return;
  const std::string trace = write_scratch("trace.txt", data, size);
  const std::string out = (scratch_folder() / "trace.wav").string();
  run_command({"opl-render", trace, out, "--tail", "0.02"});
}

[[maybe_unused]] const bool added = add_target("opl_trace", run);

}  // namespace
}  // namespace kova::fuzz
