#pragma once
// Where a rendered WAV file starts: where the program's sound starts, so
// that what the PC did before (the driver's start, the card's detection, a
// song's loading) is left out, or at the PC's power-on.
//
// StartTrim sits between the audio bus and the file. It holds the newest
// samples back until the program's sound starts (the bus renders a little
// behind the present, so the start may fall among samples not yet written
// or just written), then passes on everything from that sample on.
#include <cstdint>
#include <string>
#include <vector>

#include "pc/audio/audio_bus.h"

namespace kova::tools {

class StartTrim : public AudioSink {
 public:
  // `out` gets the samples; with `from_power_on` it gets every one of them.
  StartTrim(AudioSink& out, bool from_power_on);

  // The program's sound starts at host sample `first` (counted from the
  // bus's first sample); the samples before it are left out. Only the first
  // call counts.
  void start_at(std::int64_t first);
  void write(const std::int16_t* samples, std::size_t count) override;

  // Host samples left out before the start.
  std::int64_t left_out() const { return left_out_; }

 private:
  // Samples held while the start is not known: the newest ones only, since
  // the start is never far behind the bus's rendering.
  static constexpr std::size_t kHold = 44100;

  AudioSink& out_;
  bool started_;
  std::int64_t next_ = 0;   // index of the next sample the bus writes
  std::int64_t first_ = 0;  // the first sample passed on
  std::int64_t left_out_ = 0;
  std::vector<std::int16_t> held_;  // samples [next_ - size, next_)
};

// The summary's note on what the file leaves out: empty when nothing was,
// otherwise for example " (the first 0.73 s, the driver's start and the
// card's detection, left out; --from-power-on keeps them)".
std::string left_out_note(std::int64_t samples, int rate, const std::string& what);

}  // namespace kova::tools
