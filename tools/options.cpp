#include "tools/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "tools/progress.h"

namespace kova::tools {

bool OptionReader::next() {
  if (index_ >= args_.size()) return false;
  current_ = args_[index_++];
  if (!after_dashes_ && current_ == "--") {
    after_dashes_ = true;
    return next();
  }
  has_inline_ = false;
  name_ = current_;
  auto eq = current_.find('=');
  if (!after_dashes_ && current_.rfind("--", 0) == 0 && eq != std::string::npos) {
    name_ = current_.substr(0, eq);
    inline_value_ = current_.substr(eq + 1);
    has_inline_ = true;
  }
  return true;
}

bool OptionReader::value(std::string& out) {
  if (has_inline_) {
    out = inline_value_;
    return true;
  }
  if (index_ >= args_.size()) {
    message_ = "option '" + name_ + "' needs a value";
    return false;
  }
  out = args_[index_++];
  return true;
}

bool OptionReader::flag() {
  if (!has_inline_) return true;
  message_ = "option '" + name_ + "' takes no value";
  return false;
}

bool OptionReader::number(double& out, double min, double max) {
  std::string text;
  if (!value(text)) return false;
  if (!parse_number(text, min, max, out)) {
    message_ = "option '" + name_ + "' needs a number from " + std::to_string(min) + " to " + std::to_string(max) +
               ", not '" + text + "'";
    return false;
  }
  return true;
}

bool parse_number(const std::string& text, double low, double high, double& out) {
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(v) || !(v >= low && v <= high)) return false;
  out = v;
  return true;
}

bool parse_whole(const std::string& text, long low, long high, long& out) {
  if (text.empty() || text.size() > 18) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  const long v = std::strtol(text.c_str(), nullptr, 10);
  if (v < low || v > high) return false;
  out = v;
  return true;
}

bool take_quiet(OptionReader& r) {
  if (!r.is("-q") && !r.is("--quiet")) return false;
  set_quiet(true);
  return true;
}

}  // namespace kova::tools
