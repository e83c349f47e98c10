// Display timing and the beam.
//
// The dot clock is 25.175 MHz or 28.322 MHz (miscellaneous output bits 3-2),
// halved by sequencer clocking mode bit 3. A line is the horizontal total of
// 8- or 9-dot characters; a frame is the vertical total of lines. Mode 13h:
// 800 dots x 449 lines at 25.175 MHz = 70.1 Hz; the 480-line timing of Mode
// X: 800 x 527 = 59.7 Hz.
//
// The beam position is a pure function of virtual time: dots since an
// anchor (the last timing change), at the dot clock. Input status 1 is read
// from it; the only event is the start of vertical retrace, where the start
// address is latched and the frame is handed to the sinks.
#include <algorithm>

#include "pc/devices/vga/vga.h"
#include "pc/machine/scheduler.h"

namespace kova {

namespace {

constexpr std::int64_t kDotClockHz[4] = {25'175'000, 28'322'000, 25'175'000, 25'175'000};

// a * b / c, floored, for a, b, c >= 0, without overflow.
std::int64_t mul_div(std::int64_t a, std::int64_t b, std::int64_t c) {
  if (a < (std::int64_t(1) << 31) && b < (std::int64_t(1) << 31)) return a * b / c;
  return std::int64_t(static_cast<__int128>(a) * b / c);
}

}  // namespace

DisplayTiming Vga::derive_timing() const {
  DisplayTiming t;
  // Clocks 2 and 3 select an external oscillator that this card does not
  // have; it runs them from the 25 MHz one.
  t.dot_hz = kDotClockHz[misc_.clock_select()];
  if (seq_.half_dot_clock()) t.dot_hz /= 2;
  t.char_dots = seq_.eight_dot_chars() ? 8 : 9;
  t.line_dots = crtc_.horizontal_total_chars() * t.char_dots;
  t.display_dots = crtc_.display_end_chars() * t.char_dots;
  t.total_lines = crtc_.vertical_total() + 2;
  t.display_lines = crtc_.vertical_display_end() + 1;
  t.retrace_start = crtc_.vertical_retrace_start();
  // The retrace ends at the first line whose low four bits equal the end
  // field, 1 to 16 lines after it began.
  int length = (crtc_.vertical_retrace_end() - t.retrace_start) & 0x0F;
  t.retrace_end = t.retrace_start + (length ? length : 16);
  return t;
}

std::int64_t Vga::dot_at(Ticks t) const {
  return anchor_dot_ + mul_div(t - anchor_tick_, timing_.dot_hz, kTicksPerSecond);
}

// The first tick at which the beam has reached `dot`.
Ticks Vga::tick_at(std::int64_t dot) const {
  auto scaled = static_cast<__int128>(dot - anchor_dot_) * kTicksPerSecond;
  return anchor_tick_ + Ticks((scaled + timing_.dot_hz - 1) / timing_.dot_hz);
}

void Vga::retime() {
  DisplayTiming next = derive_timing();
  Scheduler& s = scheduler_;
  if (next == timing_ && s.when(retrace_slot_) != Scheduler::kNever) return;
  // The beam keeps its line and dot across the change (a line beyond the new
  // total starts a new frame).
  Ticks now = scheduler_.now();
  std::int64_t pos = dot_at(now) % timing_.frame_dots();
  std::int64_t line = pos / timing_.line_dots;
  std::int64_t dot = pos % timing_.line_dots;
  if (line >= next.total_lines) line = 0;
  if (dot >= next.line_dots) dot = next.line_dots - 1;
  timing_ = next;
  anchor_tick_ = now;
  anchor_dot_ = line * timing_.line_dots + dot;
  arm_retrace(anchor_dot_);
}

// Arms the event for the first retrace start after `after_dot`.
void Vga::arm_retrace(std::int64_t after_dot) {
  if (!timing_.has_retrace()) {
    scheduler_.cancel(retrace_slot_);
    return;
  }
  std::int64_t frame = timing_.frame_dots();
  std::int64_t at = after_dot - after_dot % frame + std::int64_t(timing_.retrace_start) * timing_.line_dots;
  if (at <= after_dot) at += frame;
  next_retrace_dot_ = at;
  scheduler_.schedule(retrace_slot_, tick_at(at));
}

void Vga::on_retrace(void* self, Ticks when) {
  auto* vga = static_cast<Vga*>(self);
  // The CRTC takes the new start address for the frame to come.
  vga->latched_start_ = vga->crtc_.start_address();
  std::uint64_t number = vga->frames_++;
  vga->arm_retrace(vga->next_retrace_dot_);
  if (!vga->sinks_.empty()) vga->build_frame(number, when);
}

int Vga::beam_line() const { return int((dot_at(scheduler_.now()) % timing_.frame_dots()) / timing_.line_dots); }

int Vga::beam_dot() const { return int((dot_at(scheduler_.now()) % timing_.frame_dots()) % timing_.line_dots); }

// Input status 1: bit 0 = display disabled (outside the display area, in
// either blanking interval), bit 3 = vertical retrace. Reading it also sets
// the attribute controller's flip-flop back to "index".
std::uint8_t Vga::input_status1() {
  attr_.data_next = false;
  std::int64_t pos = dot_at(scheduler_.now()) % timing_.frame_dots();
  std::int64_t line = pos / timing_.line_dots;
  std::int64_t dot = pos % timing_.line_dots;
  std::uint8_t status = 0;
  if (!(line < timing_.display_lines && dot < timing_.display_dots)) status |= 0x01;
  if (line >= timing_.retrace_start && line < timing_.retrace_end) status |= 0x08;
  return status;
}

// The next time bits `mask` of input status 1 can change, seen from `now`:
// the ends of the display part of a line, line starts within the display
// area, the retrace boundaries and the end of the frame.
Ticks Vga::status_stable_until(std::uint8_t mask, Ticks now) const {
  std::int64_t dot = dot_at(now);
  std::int64_t frame = timing_.frame_dots();
  std::int64_t pos = dot % frame;
  std::int64_t base = dot - pos;
  std::int64_t ld = timing_.line_dots;
  std::int64_t line = pos / ld;
  std::int64_t next = frame;  // the top of the next frame
  auto consider = [&](std::int64_t at) {
    if (at > pos && at < next) next = at;
  };
  if (mask & 0x08) {
    consider(std::int64_t(timing_.retrace_start) * ld);
    consider(std::int64_t(timing_.retrace_end) * ld);
  }
  if ((mask & 0x01) && line < timing_.display_lines) {
    consider(line * ld + std::min<std::int64_t>(timing_.display_dots, ld));
    consider((line + 1) * ld);
  }
  if (!(mask & 0x09)) return Scheduler::kNever;
  return tick_at(base + next);
}

}  // namespace kova
