#pragma once
// The options of `kova play`: one parser for every mode, and one table of
// options per mode.
//
// Every option is defined once (its name, its value, its help and how its
// value is checked and kept), so it means the same in every mode that takes
// it. A mode's table names the options it takes beyond those every mode
// takes. The parser checks each value as it reads it (a usage error, exit
// status 2); once the mode is known, from the options and the first file's
// content, an option the mode does not take is refused by its name.
//
// A new option: a line in kPlayOptions (play_options.cpp), its field in
// PlayOptions, and its name in the tables of the modes that take it.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pc/pc.h"
#include "tools/cli.h"
#include "tools/play_mixer.h"
#include "tools/song_prep.h"

namespace kova::tools {

enum class PlayMode {
  kVoice,    // a VOC or WAV file through the card's DSP
  kRaw,      // --raw: samples without a header through the DSP
  kMixer,    // --mixer: up to eight images through the sample mixer
  kSpeaker,  // --output speaker with a VOC or WAV file: the PC speaker
  kSong,     // a MIDI or CMF song through the sequencer
};

struct PlayOption;

struct PlayOptions {
  std::vector<std::string> files;
  std::vector<const PlayOption*> given;  // in the order given
  // Every mode.
  std::string output;             // -o: the WAV file; empty: live; "-": standard output
  std::optional<double> seconds;  // --seconds: the longest the sound plays
  bool strict = false;            // --strict: the file to the driver unchanged
  bool from_power_on = false;     // --from-power-on: the WAV file from power-on, not from the sound's start
  PcConfig pc;                    // the sound card options
  // Where the sound goes: "", "dsp", "speaker", "fm", "mpu".
  std::string device;
  // Raw samples.
  bool raw = false;
  unsigned rate = 0;
  int pack = 0;
  // The mixer.
  bool mixer = false;
  MixerOptions mixing;
  // The speaker.
  std::optional<unsigned> tick_rate;
  // Songs.
  std::string capture;  // --midi-capture
  int speaker_channel = 0;
  std::string bank;
  std::vector<std::pair<int, std::string>> instruments;
  int loops = 1;
  RhythmChoice rhythm = RhythmChoice::kAuto;  // --rhythm (tools/song_prep.h)
  bool rhythm_given = false;
};

struct PlayOption {
  const char* name;   // "--rate"
  const char* alias;  // a second name ("-o" for "--wav"), or nullptr
  const char* value;  // the value's name in the help ("R"), nullptr for a flag
  const char* help;   // its lines in the help, after the name
  // Keeps the value (empty for a flag); returns why it is wrong, or empty.
  std::string (*take)(const std::string& value, PlayOptions& o);
};

// Reads the words after "play"; returns -1, or the exit status of a usage
// error (already reported).
int parse_play_options(const Args& args, PlayOptions& o);

// Refuses (exit status 2, reported) an option the mode does not take, and
// options that do not fit together in it; -1 when all is well.
int check_play_mode(PlayMode mode, PlayOptions& o);

// What the mode plays, for messages: "a VOC or WAV file", "a song" ...
const char* play_mode_what(PlayMode mode);

// The whole `kova play --help` text.
std::string play_usage();

}  // namespace kova::tools
