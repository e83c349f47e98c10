// kova opl-render: an OPL2 register-write trace rendered on the chip alone,
// as the raw chip output at its native rate.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "pc/devices/opl2/opl2_chip.h"
#include "pc/host/wav_file.h"
#include "tools/commands.h"
#include "tools/host_files.h"
#include "tools/host_formats.h"
#include "tools/opl_trace.h"
#include "tools/options.h"
#include "tools/output_file.h"
#include "tools/progress.h"

namespace kova::tools {

namespace {

int fail(const std::string& message) {
  error_line("opl-render", message);
  return 1;
}

int run_opl_render(const Args& args) {
  std::vector<std::string> files;
  double tail = 1.0;
  OptionReader r("opl-render", args);
  while (r.next()) {
    if (take_quiet(r)) continue;
    if (r.is("--tail")) {
      std::string t;
      if (!r.value(t)) return r.fail("--tail needs a number of seconds");
      if (!parse_number(t, 0.0, 1e9, tail))
        return r.fail("--tail takes a number of seconds, 0 or more, not '" + t + "'");
    } else if (r.positional()) {
      files.push_back(r.current());
    } else {
      return r.unknown();
    }
  }
  if (files.size() != 2) return usage_error("opl-render", "expected TRACE and OUT.wav");
  if (std::string why = check_outputs({files[0]}, {files[1]}); !why.empty()) return usage_error("opl-render", why);

  std::vector<std::uint8_t> text;
  std::vector<TraceWrite> writes;
  std::string error;
  if (!read_input(files[0], text, error)) return fail(error);
  int line = 0;
  if (!parse_trace(text, writes, error, line)) {
    const FileKind kind = identify(text);
    if (kind != FileKind::kUnknown)
      return fail(quote(files[0]) + " is " + describe(kind) + ", not an OPL2 register trace");
    return fail(files[0] + ":" + std::to_string(line) + ": " + error);
  }
  const double tail_samples = std::round(tail * opl2::kSampleRateHz);
  const std::int64_t last = writes.empty() ? 0 : writes.back().sample;
  if (tail_samples >= double(kMaxTraceSamples - last))
    return fail("the rendering would be longer than a WAV file can hold");
  const std::int64_t total = last + std::int64_t(tail_samples);

  OutputFile out(files[1]);
  WavWriter wav;
  if (!out.open(error)) return fail(error);
  if (!wav.open(out.stream(), opl2::kSampleRateHz, 1, !out.is_stdout()))
    return fail(quote(files[1]) + ": cannot be written");
  opl2::Chip chip;
  std::vector<std::int16_t> buffer(4096);
  std::size_t next = 0;
  Progress progress("rendering", double(total) / opl2::kSampleRateHz);
  for (std::int64_t pos = 0; pos < total;) {
    while (next < writes.size() && writes[next].sample <= pos) {
      chip.write(writes[next].reg, writes[next].value);
      ++next;
    }
    std::int64_t end = std::min(total, pos + std::int64_t(buffer.size()));
    if (next < writes.size()) end = std::min(end, writes[next].sample);
    chip.generate(buffer.data(), std::size_t(end - pos));
    wav.write(buffer.data(), std::size_t(end - pos));
    pos = end;
    progress.update(double(pos) / opl2::kSampleRateHz);
  }
  progress.finish();
  if (!wav.close()) return fail(quote(files[1]) + ": writing failed");
  if (!out.commit(error)) return fail(error);
  note("opl-render", std::to_string(writes.size()) + " writes rendered, " + std::to_string(total) + " samples");
  return 0;
}

}  // namespace

Subcommand opl_render_command() {
  return {"opl-render", "render an OPL2 register-write trace to a WAV file",
          "usage: kova opl-render TRACE OUT.wav [--tail SECONDS]\n\n"
          "Renders a trace of OPL2 register writes on the YM3812 alone and writes\n"
          "the raw chip output: 16-bit mono at exactly 49716 Hz, each sample the sum\n"
          "of the channels in the chip's own units, clipped to 16 bits, with no\n"
          "filtering, resampling or gain.\n\n"
          "TRACE has one write a line: SAMPLE REG VALUE. SAMPLE is the decimal index\n"
          "of the sample (at 49716 Hz) before whose output the write is applied; REG\n"
          "and VALUE are hexadecimal bytes, 0x prefix optional. Sample indexes must not\n"
          "decrease. Blank lines and lines starting with # are ignored. A malformed\n"
          "line is reported with its number and nothing is written. '-' reads the\n"
          "trace from standard input, or writes the WAV to standard output.\n\n"
          "  --tail SECONDS   how long to render after the last write (default 1)\n" +
              std::string(kQuietUsage),
          run_opl_render};
}

}  // namespace kova::tools
