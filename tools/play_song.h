#pragma once
// `kova play` for songs: a Standard MIDI File (also in a RIFF RMID file) or
// a CMF file played through the driver (service 12 or 30) on the virtual
// PC, heard from the output the options choose.
#include <string>
#include <utility>
#include <vector>

#include "tools/cli.h"
#include "tools/play_options.h"
#include "tools/song_prep.h"

namespace kova::tools {

struct SongFiles {
  std::string label;               // the song as the person named it
  std::vector<std::uint8_t> song;  // the image the driver plays
  bool cmf = false;
  std::string conversion;          // what was changed for the driver, or empty
  SongPrep prep;                   // the preparations for a listener (tools/song_prep.h)
  std::vector<std::uint8_t> bank;  // an IBK image, or empty
  std::vector<std::pair<int, std::vector<std::uint8_t>>> instruments;  // SBI images by program slot
};

// Reads and checks the song (whose bytes are `song`) and its bank and
// instruments; false with `error` naming the file and the reason.
bool read_song_files(const PlayOptions& o, const std::vector<std::uint8_t>& song, SongFiles& out,
                     std::string& error);

// Plays it; returns the exit status (the reason of a failure on stderr).
int play_song(const PlayOptions& o, const SongFiles& files);

// `kova play` with `args` the words after "play" (the whole command, for
// tests that run it in this process).
int play_song(const Args& args);

}  // namespace kova::tools
