#include "tools/play_mixer.h"

#include <algorithm>

#include "driver/frame/driver.h"
#include "driver/poly/pitch.h"
#include "kvlib/kvlib.h"
#include "pc/rtl/far_heap.h"
#include "tools/host_files.h"
#include "tools/progress.h"

namespace kova::tools {

namespace {
using Bytes = std::vector<std::uint8_t>;

// One lap of the ring: what was mixed last is heard this much later.
constexpr double kRingSeconds = double(driver::kRingBytes) / driver::kMixRateHz;
constexpr double kLongestSeconds = 3600.0;

std::uint16_t get16(const Bytes& b, std::size_t at) { return std::uint16_t(b[at] | (b[at + 1] << 8)); }

}  // namespace

MixerImage mixer_image(const std::string& name, const Bytes& bytes, bool voc) {
  MixerImage im{name, bytes, voc, false};
  im.looping = voc ? bytes.size() >= 34 && get16(bytes, 32) == 1 : bytes.size() >= 20 && get16(bytes, 18) == 1;
  return im;
}

std::string mixer_step_problem(const MixerImage& im, std::uint16_t pitch) {
  const Bytes& b = im.bytes;
  const std::uint16_t rate = im.voc ? std::uint16_t(1000000 / (256 - b[30])) : get16(b, 24);
  if (driver::pitch_step_for(rate, pitch) != 0) return {};
  return "at " + std::to_string(rate) + " Hz its step through the image at pitch " + std::to_string(pitch) +
         " rounds to 0";
}

bool mix_images(Pc& pc, const MixerOptions& options, const std::vector<MixerImage>& images, double& seconds,
                bool& cut, std::string& error) {
  Machine& m = pc.machine();
  const driver::Poly& poly = kv_linked_driver().poly();
  double longest = 0.0;
  for (std::size_t c = 0; c < images.size(); ++c) {
    const MixerImage& im = images[c];
    // Loaded as the program's own loader would: into a far-heap block.
    const FarPtr at = rtl::farmalloc(std::uint32_t(im.bytes.size()));
    if (at.is_null()) {
      error = quote(im.name) + ": no room left in the far heap";
      return false;
    }
    m.memory().write_block(at.linear(), im.bytes.data(), im.bytes.size());
    const int channel = int(c);
    kv_poly_volume(channel, options.volume);
    if (im.voc) kv_poly_sound_voc(at, channel, options.pitch);
    else kv_poly_sound_wav(at, channel, options.pitch);
    const driver::SampleChannel& ch = poly.channel(channel);
    if (ch.pitch_step == 0) {
      error = quote(im.name) + ": " + mixer_step_problem(im, options.pitch);
      return false;
    }
    // Its longest run: the loop time, then every position once.
    double seconds = double(ch.end_position) * 65536.0 / double(ch.pitch_step) / driver::kMixRateHz;
    if (im.looping) seconds += options.loop_seconds;
    longest = std::max(longest, seconds);
  }

  kv_poly_begin();
  double bound = std::min(longest + 1.0, kLongestSeconds);
  cut = options.limit_seconds && *options.limit_seconds < bound;
  if (cut) bound = *options.limit_seconds;
  Progress progress("mixing " + std::to_string(images.size()) + (images.size() == 1 ? " file" : " files"),
                    std::min(bound, longest));
  const Ticks start = m.now();
  const Ticks release_at = start + ticks_from_seconds(options.loop_seconds);
  const Ticks limit = start + ticks_from_seconds(bound);
  auto sounding = [&] {
    for (std::size_t c = 0; c < images.size(); ++c)
      if (kv_poly_sounding(int(c))) return true;
    return false;
  };
  bool released = false;
  while (sounding() && m.now() < limit) {
    if (!released && m.now() >= release_at) {
      for (std::size_t c = 0; c < images.size(); ++c)
        if (images[c].looping) kv_poly_finish(int(c));
      released = true;
    }
    m.run_until(std::min(m.now() + ticks_from_ms(10), limit));
    progress.update(seconds_from_ticks(m.now() - start));
  }
  cut = cut && sounding();
  // The last bytes mixed sound one lap later; let them play out, unless
  // the limit stops the mix.
  if (!cut) m.run_until(m.now() + ticks_from_seconds(2 * kRingSeconds));
  seconds = seconds_from_ticks(m.now() - start);
  progress.finish();
  kv_poly_end();
  return true;
}

}  // namespace kova::tools
