// The command line's own readers of host files, each handed the input: the
// one reader that tells every command's inputs by their content, with each
// kind's checks, the RMID unwrapping and the MIDI header rewrite; images
// and palettes (kova pix, kova pal), resource files (kova pack --list), OPL2
// traces (kova opl-render), WAV files (what the microphone of kova record
// hears), and what kova play makes of a sound file for each player and of a
// MIDI file.
#include <stdexcept>

#include "fuzz/harness/guest.h"
#include "fuzz/harness/target.h"
#include "pc/devices/sb/microphone.h"
#include "pc/host/wav_file.h"
#include "tools/host_formats.h"
#include "tools/opl_trace.h"
#include "tools/pix_files.h"
#include "tools/resource_file.h"
#include "tools/song_prep.h"
#include "tools/sound_image.h"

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
  tools::describe(tools::identify(bytes));
  for (auto problem : {tools::midi_problem, tools::cmf_problem, tools::sbi_problem, tools::ibk_problem,
                       tools::col_problem, tools::pix_problem, tools::resource_problem})
    problem(bytes);
  tools::Bytes song;
  std::string error;
  if (tools::rmid_song(bytes, song, error)) tools::midi_with_short_header(song);
  tools::midi_with_short_header(bytes);
  tools::list_resource(bytes);
  std::vector<tools::TraceWrite> writes;
  int line = 0;
  tools::parse_trace(bytes, writes, error, line);
  for (auto path : {tools::SoundPath::kDsp, tools::SoundPath::kMixer, tools::SoundPath::kSpeaker}) {
    for (bool strict : {false, true}) {
      tools::SoundImage image;
      tools::prepare_sound(bytes, path, strict, image, error);
    }
  }
  std::vector<std::int16_t> samples;
  int rate = 0;
  tools::wav_as_16bit_mono(bytes, samples, rate, error);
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
