#pragma once
// What kova play does to a Standard MIDI File before handing it to the
// driver, as a player program for people would (--strict hands the file
// over as it is):
//
// - A file without a tempo event before its first note gets the standard's
//   default tempo, 500000 us a quarter note (120 beats a minute), at tick 0
//   of its first track. The driver itself plays such a file at whatever
//   rate the timer has, one tick per timer interrupt.
// - A General MIDI file plays its drums on MIDI channel 10, which the
//   driver sounds as drums only in its rhythm mode, entered by controller
//   103. The file gets that controller (value 1, on channel 10) at tick 0 of
//   its first track, ahead of every note, so the drums play on the OPL2's
//   percussion instruments through the driver's note map. A controller sent
//   before the song would not do: the song's start loads instrument 0 into
//   the percussion voices. Rhythm mode also makes MIDI channels 12 to 16 one
//   drum each, so their melodic parts move to channels the file leaves free.
//
// Each step is a function over the file's bytes. A file that cannot be read
// through is handed over unchanged, for the driver to take or refuse.
#include <cstdint>
#include <string>
#include <vector>

namespace kova::tools {

using SongBytes = std::vector<std::uint8_t>;

// What one pass over the file finds.
struct SongScan {
  bool readable = false;                 // header and every track read through
  bool beat_division = true;             // the division counts ticks per quarter note (not SMPTE time)
  bool tempo_before_first_note = false;  // a tempo event at or before the first note's tick
  int drum_notes = 0;                    // note-ons on MIDI channel 10
  int unmapped_drum_notes = 0;           // of them, notes the percussion map has no instrument for
  std::uint16_t note_channels = 0;       // bit c: note-ons on channel index c
  std::uint16_t used_channels = 0;       // bit c: any channel message on channel index c
};
SongScan scan_song(const SongBytes& file);

// The default tempo, 500000 us a quarter note, and rhythm mode on
// (controller 103 = 1 on channel index 9), each as an event at delta 0.
extern const SongBytes kDefaultTempoEvent;
extern const SongBytes kRhythmOnEvent;

// The file with `events` (delta times and events) placed at tick 0 of its
// first track, before the track's own events; unchanged when it has none.
SongBytes insert_at_start(const SongBytes& file, const SongBytes& events);

// Every channel message of channel index `from` moved to channel `to`.
SongBytes move_channel(const SongBytes& file, int from, int to);

enum class RhythmChoice { kAuto, kOn, kOff };

struct SongPrep {
  SongBytes image;             // what the driver gets
  bool default_tempo = false;  // the default tempo was added
  bool rhythm = false;         // rhythm mode goes on before the first note
  int drum_notes = 0;          // channel-10 note-ons, and those rhythm mode drops
  int dropped_notes = 0;
  std::vector<std::pair<int, int>> moved;  // MIDI channels (1-16) moved out of rhythm mode's drums
};

// The preparations for the FM output (rhythm mode matters only there) or
// another (`fm` false), by `rhythm`; `strict` hands the file over unchanged.
SongPrep prepare_song(const SongBytes& file, bool strict, RhythmChoice rhythm, bool fm);

}  // namespace kova::tools
