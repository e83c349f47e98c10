#pragma once
// What a command says on standard error while it works:
//   - a progress line, only when standard error is a terminal: one line
//     redrawn in place at most ten times a second ("playing DING.WAV  42%
//     1.3 of 3.1 s, 2 s left"), erased when the work ends or before any
//     other message;
//   - or, when another program asked for them (set_progress_lines), progress
//     lines for it to read, terminal or not: "progress DONE TOTAL", seconds
//     done and the length of the work (0 when not known), each on a line of
//     its own, at most ten a second;
//   - notes (summaries, what was converted), which -q silences;
//   - errors, always.
// Standard output carries only what a program on the virtual PC prints and
// the data a person asked for.
#include <chrono>
#include <string>

namespace kova::tools {

// -q: no progress lines and no notes.
void set_quiet(bool quiet);
bool quiet();

// Progress as lines for another program to read (see above), instead of
// the terminal's progress line; -q does not silence them.
void set_progress_lines(bool on);

// A summary or notice line ("kova play: ..."), unless -q.
void note(const std::string& command, const std::string& message);
// An error line, always.
void error_line(const std::string& command, const std::string& message);

class Progress {
 public:
  // `total` is the length of the work in seconds of virtual time, when known.
  explicit Progress(std::string label, double total = 0.0);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // `done` seconds of the work are done.
  void update(double done);
  // Erases the line.
  void finish();
  // Erases the line of the progress being shown, if any (before a message).
  static void clear_active();

 private:
  using Clock = std::chrono::steady_clock;
  std::string label_;
  double total_ = 0.0;
  bool terminal_ = false;
  bool lines_ = false;
  bool shown_ = false;
  Clock::time_point start_;
  Clock::time_point last_draw_;
};

}  // namespace kova::tools
