#include "tools/render_start.h"

#include <algorithm>
#include <cstdio>

namespace kova::tools {

StartTrim::StartTrim(AudioSink& out, bool from_power_on) : out_(out), started_(from_power_on) {}

void StartTrim::start_at(std::int64_t first) {
  if (started_) return;
  started_ = true;
  first_ = std::max<std::int64_t>(first, 0);
  // Pass on what was held from the start on; the rest is left out.
  const std::int64_t held_from = next_ - std::int64_t(held_.size());
  const std::int64_t skip = std::clamp<std::int64_t>(first_ - held_from, 0, std::int64_t(held_.size()));
  left_out_ = held_from + skip;
  if (skip < std::int64_t(held_.size())) out_.write(held_.data() + skip, held_.size() - std::size_t(skip));
  held_.clear();
  held_.shrink_to_fit();
}

void StartTrim::write(const std::int16_t* samples, std::size_t count) {
  const std::int64_t at = next_;
  next_ += std::int64_t(count);
  if (!started_) {
    held_.insert(held_.end(), samples, samples + count);
    if (held_.size() > 2 * kHold) held_.erase(held_.begin(), held_.end() - std::ptrdiff_t(kHold));
    return;
  }
  // Samples of the stretch before the start (a start given ahead of the
  // rendering) are left out too.
  const std::size_t skip = std::size_t(std::clamp<std::int64_t>(first_ - at, 0, std::int64_t(count)));
  left_out_ += std::int64_t(skip);
  if (skip < count) out_.write(samples + skip, count - skip);
}

std::string left_out_note(std::int64_t samples, int rate, const std::string& what) {
  if (samples <= 0) return {};
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f", double(samples) / rate);
  return std::string(" (the first ") + seconds + " s, " + what + ", left out; --from-power-on keeps them)";
}

}  // namespace kova::tools
