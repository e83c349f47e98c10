// The command line's own readers of host files, each handed the input as a
// file: images and palettes (kova pix, kova pal), resource files (kova pack
// --list), WAV files (what the microphone of kova record hears), and the
// preparations kova play makes to a MIDI file.
#include <stdexcept>

#include "fuzz/harness/guest.h"
#include "fuzz/harness/target.h"
#include "pc/devices/sb/microphone.h"
#include "pc/host/wav_file.h"
#include "tools/pix_files.h"
#include "tools/resource_file.h"
#include "tools/song_prep.h"

namespace kova::fuzz {
namespace {

template <typename Read>
void refused_or_read(Read read) {
  try {
    read();
  } catch (const std::runtime_error&) {
    // a clear refusal is what a bad file gets
  }
}

void read_all(const std::uint8_t* data, std::size_t size) {
  const std::string path = write_scratch("input.bin", data, size);
  refused_or_read([&] { tools::read_pix(path); });
  refused_or_read([&] { tools::read_palette(path); });
  const std::vector<std::uint8_t> bytes(data, data + size);
  tools::list_resource(bytes);
  for (auto rhythm : {tools::RhythmChoice::kAuto, tools::RhythmChoice::kOn})
    tools::prepare_song(bytes, false, rhythm, true);
  tools::move_channel(bytes, 9, 3);
  refused_or_read([&] {
    Microphone mic(read_wav_file(path));
    // Heard at 11 kHz, then at 4 kHz (another kernel), now and later.
    for (std::uint32_t period_us : {90u, 250u})
      for (double s : {0.0, 0.5, 3.0}) mic.sample_at(ticks_from_seconds(s), 17, period_us);
  });
}

[[maybe_unused]] const bool added = add_target("host_readers", read_all);

}  // namespace
}  // namespace kova::fuzz
