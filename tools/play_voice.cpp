#include "tools/play_voice.h"

#include "kvlib/kvlib.h"
#include "pc/pc.h"
#include "tools/host_files.h"
#include "tools/play_output.h"
#include "tools/progress.h"
#include "tools/render_start.h"

namespace kova::tools {

namespace {

// Idles the PC, the background work polling the voice, until service 8 says
// the voice ended or `limit` seconds have played; returns the seconds played.
double wait_voice(Pc& pc, const VoiceFile& file, const std::optional<double>& limit, bool& cut) {
  Machine& m = pc.machine();
  Progress progress("playing " + file.label,
                    limit && (file.seconds == 0 || *limit < file.seconds) ? *limit : file.seconds);
  kv_voice_autopoll(1);
  const Ticks start = m.now();
  const Ticks end = limit ? start + ticks_from_seconds(*limit) : Scheduler::kNever;
  cut = false;
  while (kv_voice_busy()) {
    if (m.now() >= end) {
      kv_voice_halt();
      cut = true;
      break;
    }
    m.run_until(std::min(end, m.now() + ticks_from_ms(20)));
    progress.update(seconds_from_ticks(m.now() - start));
  }
  return seconds_from_ticks(m.now() - start);
}

}  // namespace

bool start_driver() {
  kv_driver_start();
  if (kv_dsp_detect() != -1) return true;
  kv_driver_shutdown();
  error_line("play", "no Sound Blaster answered on the virtual PC (--output speaker plays without one)");
  return false;
}

void stop_driver() {
  kv_dsp_release();
  kv_driver_shutdown();
}

int play_voice(const PlayOptions& o, const VoiceFile& file) {
  return render_on_pc(o, file.folder, [&](Pc& pc, StartTrim& trim) {
    if (!start_driver()) return 1;
    sound_starts(pc, trim);
    const char* name = file.dos_name.c_str();
    const int started = o.raw      ? kv_raw_stream_file(name, o.rate, o.pack)
                        : file.voc ? kv_voc_stream_file(name)
                                   : kv_wav_stream_file(name);
    if (started == -1) {
      stop_driver();
      error_line("play", quote(file.label) + ": the driver could not open it");
      return 1;
    }
    bool cut = false;
    const double played = wait_voice(pc, file, o.seconds, cut);
    stop_driver();
    if (cut) note("play", seconds_limit_note(*o.seconds));
    note("play", play_summary(o, file.label, played, "", pc, trim));
    return 0;
  });
}

}  // namespace kova::tools
