#pragma once
// `kova play --output speaker`: a VOC or WAV image played on the virtual
// PC's speaker by the driver's pulse-width playback (services 27 and 64,
// service 67 for the tick rate), no sound card needed.
#include <string>

#include "tools/play_options.h"
#include "tools/sound_image.h"

namespace kova::tools {

// `image` is one the speaker player reads as meant (SoundPath::kSpeaker);
// `label` names the file in messages. Returns the exit status.
int play_speaker(const PlayOptions& o, const std::string& label, const SoundImage& image);

}  // namespace kova::tools
