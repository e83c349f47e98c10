#include "tools/play_output.h"

#include <cstdio>
#include <iostream>

#include "pc/pc.h"
#include "tools/host_files.h"
#include "tools/play_options.h"
#include "tools/progress.h"
#include "tools/render_start.h"

namespace kova::tools {

bool PlayOutput::open(Machine& machine, int rate, std::string& error) {
  if (live()) {
    std::string why;
    if (!live_.open(machine, "kova play", false, why) || !live_.has_audio()) {
      live_.close();
      error = "no audio device to play on" + (why.empty() ? std::string() : " (" + why + ")") +
              "; give -o OUT.wav to write what the PC sounds to a file";
      return false;
    }
    machine.set_time_limit(Scheduler::kNever);
    return true;
  }
  if (!file_.open(error)) return false;
  if (!wav_.open(file_.stream(), rate, 1, !file_.is_stdout())) {
    error = quote(name_) + ": cannot be written";
    return false;
  }
  return true;
}

AudioSink* PlayOutput::sink() { return live() ? live_.audio_sink() : &wav_; }

bool PlayOutput::close(bool success, std::string& error) {
  if (live()) {
    live_.close();
    return true;
  }
  const bool written = wav_.close();
  if (!success) {
    file_.abandon();
    return true;
  }
  if (!written) {
    file_.abandon();
    error = quote(name_) + ": writing failed";
    return false;
  }
  return file_.commit(error);
}

namespace {
std::string seconds_text(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", s);
  return text;
}
}  // namespace

std::string play_summary(const PlayOptions& o, const std::string& label, double seconds, const std::string& how,
                         std::int64_t left_out, int rate, bool detection) {
  const std::string where = o.output.empty()  ? "played"
                            : o.output == "-" ? "written to standard output"
                                              : "written to " + quote(o.output);
  const std::string note = o.output.empty() ? ""
                                            : left_out_note(left_out, rate,
                                                            detection ? "the driver's start and the card's detection"
                                                                      : "the driver's start");
  return quote(label) + ": " + seconds_text(seconds) + (how.empty() ? "" : " " + how) + " " + where + note;
}

std::string play_summary(const PlayOptions& o, const std::string& label, double seconds, const std::string& how,
                         Pc& pc, const StartTrim& trim) {
  return play_summary(o, label, seconds, how, trim.left_out(), pc.machine().audio().host_rate());
}

void sound_starts(Pc& pc, StartTrim& trim) { trim.start_at(pc.machine().audio().sample_at(pc.machine().now())); }

std::string seconds_limit_note(double seconds) {
  return "stopped at the limit of " + seconds_text(seconds) + " (--seconds)";
}

int render_on_pc(const PlayOptions& o, const std::string& dos_folder, const PcProgram& program) {
  PlayOutput out(o.output);  // before the PC, so that it outlives the bus that writes to it
  PcConfig config = o.pc;
  config.dos_folder = dos_folder;
  // Rendering, the machine has little else to do: the OPL2 is synthesized
  // inline rather than by a thread that would mostly wait.
  if (!o.output.empty()) config.opl2_thread = false;
  Pc pc(config, &std::cout);
  AudioBus& bus = pc.machine().audio();
  std::string error;
  if (!out.open(pc.machine(), bus.host_rate(), error)) {
    error_line("play", error);
    return 1;
  }
  // Live, everything plays as it comes.
  StartTrim trim(*out.sink(), o.from_power_on || out.live());
  bus.set_sink(&trim);
  const int status = pc.run([&] {
    const int s = program(pc, trim);
    // Live, the device still holds the last moments: let them play.
    if (out.live()) pc.machine().run_until(pc.machine().now() + ticks_from_ms(300));
    return s;
  });
  bus.render_until(pc.machine().now());
  bus.set_sink(nullptr);
  if (!out.close(status == 0, error)) {
    error_line("play", error);
    return 1;
  }
  return status;
}

}  // namespace kova::tools
