#include "tools/opl_trace.h"

#include <cctype>
#include <sstream>

namespace kova::tools {

namespace {

bool parse_decimal(const std::string& s, std::int64_t& out) {
  if (s.empty() || s.size() > 18) return false;
  std::int64_t v = 0;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

// Hexadecimal with an optional 0x prefix, at most 0xFF.
bool parse_byte(const std::string& s, std::uint8_t& out) {
  std::size_t i = (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) ? 2 : 0;
  if (i == s.size()) return false;
  unsigned v = 0;
  for (; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (!std::isxdigit(c)) return false;
    v = v * 16 + unsigned(std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10);
    if (v > 0xFF) return false;
  }
  out = std::uint8_t(v);
  return true;
}

}  // namespace

bool parse_trace(const std::vector<std::uint8_t>& text, std::vector<TraceWrite>& writes, std::string& error,
                 int& line_number) {
  line_number = 1;
  for (std::uint8_t c : text) {
    if (c == '\n') ++line_number;
    if ((c < 0x20 && c != '\n' && c != '\r' && c != '\t') || c >= 0x7F) {
      const char hex[] = {"0123456789ABCDEF"[c >> 4], "0123456789ABCDEF"[c & 15], 0};
      error = std::string("not text (a byte 0x") + hex + ")";
      return false;
    }
  }
  std::istringstream in(std::string(text.begin(), text.end()));
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& why) {
    error = why;
    line_number = number;
    return false;
  };
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    if (f.empty() || f[0][0] == '#') continue;
    if (f.size() != 3) return fail("expected 'SAMPLE REG VALUE', found " + std::to_string(f.size()) + " fields");
    TraceWrite w;
    if (!parse_decimal(f[0], w.sample)) return fail("sample index '" + f[0] + "' is not a decimal number");
    if (w.sample >= kMaxTraceSamples) return fail("sample index " + f[0] + " is beyond what a WAV file can hold");
    if (!parse_byte(f[1], w.reg)) return fail("register '" + f[1] + "' is not a hexadecimal byte");
    if (!parse_byte(f[2], w.value)) return fail("value '" + f[2] + "' is not a hexadecimal byte");
    if (!writes.empty() && w.sample < writes.back().sample)
      return fail("sample index " + f[0] + " is before the previous line's " + std::to_string(writes.back().sample));
    writes.push_back(w);
  }
  return true;
}

}  // namespace kova::tools
