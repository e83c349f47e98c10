#pragma once
// `kova play --mixer`: up to eight WAV or VOC images sounded together
// through the driver's sample mixer, one channel each in order, the way a
// program holds them: loaded whole into its far heap.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pc/pc.h"

namespace kova::tools {

struct MixerOptions {
  std::uint16_t pitch = 57;             // a note number below 128, else Hz; 57 and 440 play as recorded
  int volume = 63;                      // 0 to 63
  double loop_seconds = 2.0;            // looping images loop this long, then play on to their end
  std::optional<double> limit_seconds;  // --seconds: the longest the mix plays
};

struct MixerImage {
  std::string name;                 // as given, for messages
  std::vector<std::uint8_t> bytes;  // an image the mixer reads as meant (see SoundPath::kMixer)
  bool voc = false;
  bool looping = false;  // the toolkit's looping image
};

// The image of `bytes` (already made one the mixer reads) with its kind and
// loop flag: a WAV image's word at offset 18, a VOC image's at offset 32.
MixerImage mixer_image(const std::string& name, const std::vector<std::uint8_t>& bytes, bool voc);

// Empty when the mixer steps through the image at `pitch`; else why not (a
// step that rounds to 0 would hold the first sample for ever).
std::string mixer_step_problem(const MixerImage& image, std::uint16_t pitch);

// The program's part, with the driver started and the card found: loads
// the images, sounds them, releases the looping ones after loop_seconds,
// and returns once everything mixed has played or the limit is reached
// (`cut` says which); false with `error` when the mixer cannot sound an
// image. `seconds` gets how long the mix sounded.
bool mix_images(Pc& pc, const MixerOptions& options, const std::vector<MixerImage>& images, double& seconds,
                bool& cut, std::string& error);

}  // namespace kova::tools
