#pragma once
// What the live front end's tests need to meet it as a person does: a
// virtual X display of their own (Xvfb on a free display number), programs
// run in the background and waited for, pictures grabbed from a window, and
// the file SDL's disk audio driver writes.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/run_kova.h"

namespace kova::test {

// Whether a program is on the PATH.
bool have_program(const std::string& name);

using Shell = CommandResult;
inline Shell shell(const std::string& command) { return run_shell(command); }

// An Xvfb server, started on a display number it picks itself, stopped when
// this goes. `ready()` is false (and `why_not` says why) when Xvfb or the
// tools the tests drive it with are missing.
class VirtualDisplay {
 public:
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  bool ready() const { return pid_ > 0; }
  const std::string& name() const { return name_; }  // ":N"
  std::string why_not;
  // `command` with DISPLAY set to this display.
  Shell run(const std::string& command) const { return shell("DISPLAY=" + name_ + " " + command); }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// A shell command running in the background (started as `sh -c command`).
class Background {
 public:
  explicit Background(const std::string& command);
  ~Background();  // kills it if it is still running
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  // Waits up to `seconds` for it to end: its exit status (128 + the signal's
  // number when a signal ended it), or -1 (then it is killed).
  int wait(double seconds);
  // Sends it a signal (to the program itself when the command starts with `exec`).
  void signal(int number);

 private:
  pid_t pid_ = -1;
};

// A picture grabbed from a window (xwd's format), as 8-bit RGB.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  const std::uint8_t* at(int x, int y) const { return &rgb[(std::size_t(y) * width + x) * 3]; }
};
Picture read_xwd(const std::string& path);

// The `width` x `height` picture drawn at whole `scale` from (x0, y0):
// empty when a scaled pixel is not one colour throughout, or when anything
// outside it is not black.
Picture unscale(const Picture& grab, int scale, int x0, int y0, int width, int height);

// 16-bit samples: a raw file (the disk audio driver's), or a WAV file's data.
std::vector<std::int16_t> read_raw_samples(const std::string& path);
std::vector<std::int16_t> read_wav_samples(const std::string& path);

// Where, in what the disk audio driver wrote, the stream begins with the
// first `count` samples of `expected`: a whole number of `block` samples of
// silence (written while the device waited for the front end to start it).
// -1 when it does not.
long stream_start(const std::vector<std::int16_t>& disk, const std::vector<std::int16_t>& expected,
                  std::size_t count, std::size_t block = 512);
// How many of `expected`'s first samples the disk file holds after its
// leading silence, for messages.
std::size_t common_start(const std::vector<std::int16_t>& disk, const std::vector<std::int16_t>& expected,
                         std::size_t block = 512);

}  // namespace kova::test
