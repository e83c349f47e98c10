#pragma once
// Where the sound of `kova play` goes: a WAV file (safely: see
// OutputFile), standard output, or, without -o, the host's audio device,
// played live at the pace of the host's clock. Live play needs an audio
// device only, no display.
#include <functional>
#include <memory>
#include <string>

#include "pc/host/wav_file.h"
#include "tools/live_frontend.h"
#include "tools/output_file.h"

namespace kova {
class Machine;
class Pc;
}  // namespace kova

namespace kova::tools {

class PlayOutput {
 public:
  // `wav` is the -o file; empty: live.
  explicit PlayOutput(std::string wav) : name_(std::move(wav)), file_(name_) {}

  bool live() const { return name_.empty(); }
  // Opens the WAV file for `rate` Hz, or the audio device for `machine`
  // (whose time limit is then lifted: a person listens as long as it
  // lasts); false with `error`.
  bool open(Machine& machine, int rate, std::string& error);
  // The sink of what the PC sounds (after open).
  AudioSink* sink();
  // The WAV file being written (null live).
  WavWriter* wav() { return live() ? nullptr : &wav_; }
  // Finishes: with `success` the WAV file is closed and moved into place,
  // else dropped (an existing file stays as it was); live audio stops.
  bool close(bool success, std::string& error);

 private:
  std::string name_;
  OutputFile file_;
  WavWriter wav_;
  LiveFrontend live_;
};

struct PlayOptions;
class StartTrim;

// Runs `program` as the program of a PC built from the options, with
// `dos_folder` as its DOS folder and what it sounds going to the output;
// the output is kept only when the program returns 0. A file starts where
// the program calls sound_starts() (or at power-on, --from-power-on).
// Returns the program's exit status, or 1 when the output cannot be opened
// or written.
using PcProgram = std::function<int(Pc&, StartTrim&)>;
int render_on_pc(const PlayOptions& o, const std::string& dos_folder, const PcProgram& program);

// The program's sound starts now: the file begins here.
void sound_starts(Pc& pc, StartTrim& trim);

// The closing line of a run: "'DING.WAV': 1.25 s through the mixer written
// to 'out.wav'" (`how` the words after the seconds, or empty), with the
// `left_out` samples (at `rate`) before the sound's start, which were the
// driver's start and (`detection`) the card's detection.
std::string play_summary(const PlayOptions& o, const std::string& label, double seconds, const std::string& how,
                         std::int64_t left_out, int rate, bool detection = true);
// The same for a run on `pc` whose start `trim` found.
std::string play_summary(const PlayOptions& o, const std::string& label, double seconds, const std::string& how,
                         Pc& pc, const StartTrim& trim);
// "stopped at the limit of 2.00 s (--seconds)".
std::string seconds_limit_note(double seconds);

}  // namespace kova::tools
