#pragma once
// OPL2 register-write traces: text, one write a line, "SAMPLE REG VALUE":
// the decimal index of the sample (at the chip's 49716 Hz) before whose
// output the write is applied, then the register and the value as
// hexadecimal bytes (0x prefix optional). Sample indexes never decrease;
// blank lines and lines starting with # are ignored.
#include <cstdint>
#include <string>
#include <vector>

namespace kova::tools {

struct TraceWrite {
  std::int64_t sample = 0;
  std::uint8_t reg = 0;
  std::uint8_t value = 0;
};

// A 16-bit WAV holds at most 4 GiB of data: the largest sample index.
inline constexpr std::int64_t kMaxTraceSamples = (std::int64_t(0xFFFFFFFF) - 44) / 2;

// Parses a whole trace; false with `error` (why) and `line` (its number)
// at the first malformed line.
bool parse_trace(const std::vector<std::uint8_t>& text, std::vector<TraceWrite>& writes, std::string& error,
                 int& line);

}  // namespace kova::tools
