#pragma once
// `kova play` through the card's DSP: a VOC or WAV file streamed from disk
// by service 5 or 59, or raw samples by service 63, with the background
// work polling the voice until it ends or --seconds is reached.
#include <string>

#include "tools/play_options.h"

namespace kova::tools {

struct VoiceFile {
  std::string label;     // the file as the person named it, for messages
  std::string folder;    // the DOS folder
  std::string dos_name;  // its name there
  bool voc = false;      // a VOC (else a WAV), unless raw
  double seconds = 0.0;  // how long it plays, when known (for the progress line)
};

// Returns the exit status; the reason of a failure is on stderr.
int play_voice(const PlayOptions& o, const VoiceFile& file);

// The host plays the program's part: the driver started and the card found
// (false, after a message, when none answers), and stopped again.
bool start_driver();
void stop_driver();

}  // namespace kova::tools
