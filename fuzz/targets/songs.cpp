// Songs, played as a program plays one: the image in guest memory, started
// by service 12 (MIDI) or 30 (CMF), looping, on the output the input's
// length picks (FM, the MPU-401 or the PC speaker), for a quarter of a
// second of virtual time at most, then halted, on a PC kept over many
// inputs as a program plays one song after another.
#include "fuzz/harness/guest.h"
#include "fuzz/harness/target.h"

namespace kova::fuzz {
namespace {

constexpr double kBoundSeconds = 0.25;
const FarPtr kSongImage(0x3000, 0);
constexpr int kInputsPerPc = 64;

PcConfig song_config() { return fuzz_config(); }
bool ready(Guest&) { return true; }

void play(bool cmf, const std::uint8_t* data, std::size_t size) {
  static KeptGuest kept(kBoundSeconds, song_config, ready, kInputsPerPc);
  Guest& g = *kept.next();
  std::uint8_t flags = output_flag::kAtStart;  // FM
  if (size % 3 == 1) {
    kv_mpu_uart_mode();
    flags = output_flag::kSpare | output_flag::kMpu;
  } else if (size % 3 == 2) {
    kv_speaker_channel(int(size / 3 % 16));
    flags = output_flag::kSpare | output_flag::kSpeaker;
  }
  kv_set_output_flags(flags);
  g.put(kSongImage, data, size);
  if (cmf) {
    kv_cmf_start_image(kSongImage);
  } else {
    kv_midi_start_image(kSongImage);
  }
  g.idle(kBoundSeconds, [] { return kv_song_busy() == 0; });
  kv_song_halt();
  if (kv_song_busy()) kept.renew();
}

void play_midi(const std::uint8_t* data, std::size_t size) { play(false, data, size); }
void play_cmf(const std::uint8_t* data, std::size_t size) { play(true, data, size); }

[[maybe_unused]] const bool added = add_target("midi", play_midi) && add_target("cmf", play_cmf);

}  // namespace
}  // namespace kova::fuzz
