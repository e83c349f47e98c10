#include "tools/play_speaker.h"

#include <algorithm>

#include "driver/frame/driver.h"
#include "kvlib/kvlib.h"
#include "pc/pc.h"
#include "pc/rtl/far_heap.h"
#include "tools/host_files.h"
#include "tools/play_output.h"
#include "tools/progress.h"
#include "tools/render_start.h"

namespace kova::tools {

namespace {
constexpr double kTailSeconds = 0.1;  // lets the cone settle after the end
}  // namespace

int play_speaker(const PlayOptions& o, const std::string& label, const SoundImage& image) {
  return render_on_pc(o, "", [&](Pc& pc, StartTrim& trim) {
    Machine& m = pc.machine();
    // The host loads the image straight into a far-heap block (on a
    // paragraph), as the program's own loader would.
    const FarPtr at = rtl::farmalloc(std::uint32_t(image.bytes.size()));
    if (at.is_null()) throw GuestFault("no far memory for the image");
    m.memory().write_block(at.linear(), image.bytes.data(), image.bytes.size());
    kv_driver_start();
    sound_starts(pc, trim);
    if (o.tick_rate) kv_speaker_tick_rate(*o.tick_rate);
    const int answer = image.voc ? kv_speaker_start_voc(at) : kv_speaker_start_wav(at);
    if (answer == -1 || !kv_speaker_busy()) {
      kv_driver_shutdown();
      error_line("play", quote(label) + ": the speaker player did not start it");
      return 1;
    }
    // Bound the wait by what is left to play, and by --seconds.
    const driver::SpeakerPwm& pwm = kv_linked_driver().speaker();
    const double tick_seconds = double(m.pit().channel0_period()) / kPitHz;
    const double samples = double(pwm.pwm_end) - double(pwm.pwm_position >> 16);
    double bound = samples * 65536.0 / double(std::max<std::uint32_t>(pwm.pwm_step, 1)) * tick_seconds + 1.0;
    if (o.seconds) bound = std::min(bound, *o.seconds);
    Progress progress("playing " + label, std::min(bound, image.seconds));
    const Ticks start = m.now();
    const Ticks limit = start + ticks_from_seconds(bound);
    while (kv_speaker_busy() && m.now() < limit) {
      m.run_until(std::min(limit, m.now() + ticks_from_ms(10)));
      progress.update(seconds_from_ticks(m.now() - start));
    }
    const bool cut = o.seconds && kv_speaker_busy();
    kv_speaker_halt();
    const double played = seconds_from_ticks(m.now() - start);
    progress.finish();
    if (!cut) m.run_until(m.now() + ticks_from_seconds(kTailSeconds));
    kv_driver_shutdown();
    if (cut) note("play", seconds_limit_note(*o.seconds));
    note("play", play_summary(o, label, played, "on the PC speaker", trim.left_out(), m.audio().host_rate(), false));
    return 0;
  });
}

}  // namespace kova::tools
