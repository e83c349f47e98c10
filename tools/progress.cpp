#include "tools/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kova::tools {

namespace {
bool g_quiet = false;
bool g_lines = false;
Progress* g_active = nullptr;  // the progress whose line is on the terminal
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
}  // namespace

void set_quiet(bool quiet) { g_quiet = quiet; }
bool quiet() { return g_quiet; }
void set_progress_lines(bool on) { g_lines = on; }

void note(const std::string& command, const std::string& message) {
  if (g_quiet) return;
  Progress::clear_active();
  std::fprintf(stderr, "kova %s: %s\n", command.c_str(), message.c_str());
}

void error_line(const std::string& command, const std::string& message) {
  Progress::clear_active();
  std::fprintf(stderr, "kova %s: %s\n", command.c_str(), message.c_str());
}

Progress::Progress(std::string label, double total)
    : label_(std::move(label)),
      total_(total),
      terminal_(!g_lines && !g_quiet && ::isatty(2) == 1),
      lines_(g_lines),
      start_(Clock::now()) {}

Progress::~Progress() { finish(); }

void Progress::update(double done) {
  if (!terminal_ && !lines_) return;
  const Clock::time_point now = Clock::now();
  if (shown_ && now - last_draw_ < kRedrawInterval) return;
  last_draw_ = now;
  shown_ = true;
  if (lines_) {
    std::fprintf(stderr, "progress %.3f %.3f\n", done, total_);
    std::fflush(stderr);
    return;
  }
  if (g_active && g_active != this) g_active->finish();
  g_active = this;
  char line[160];
  if (total_ > 0 && done > 0) {
    const double fraction = std::min(done / total_, 1.0);
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const double left = elapsed * (1.0 - fraction) / fraction;
    std::snprintf(line, sizeof line, "%3d%%  %.1f of %.1f s, %.0f s left", int(fraction * 100.0), done, total_,
                  std::ceil(left));
  } else {
    std::snprintf(line, sizeof line, "%.1f s", done);
  }
  // \r to the line's start, the text, then erase what a longer line left.
  std::fprintf(stderr, "\r%s  %s\033[K", label_.c_str(), line);
  std::fflush(stderr);
}

void Progress::finish() {
  if (!shown_) return;
  shown_ = false;
  if (lines_) return;  // nothing to erase
  if (g_active == this) g_active = nullptr;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
}

void Progress::clear_active() {
  if (g_active) g_active->finish();
}

}  // namespace kova::tools
