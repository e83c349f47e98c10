#pragma once
// TECHNO4.MID: the demonstration's music, an original techno piece in
// A minor at 128 beats a minute, 36 bars that run back into their start.
//
// It is written for the driver's FM path: drums on MIDI channel 10 in the
// OPL2's rhythm mode (switched on by controller 103 at the start of every
// pass), so at most six melodic notes at once; melodic notes within MIDI 29
// to 93 (bass 29 to 48 with the kick's low A 33 under it, chords 55 to 77,
// tune 67 to 81, arpeggio an octave above it, 77 to 93), well inside the 13
// to 108 that the FM voices can pitch.
#include <cstdint>
#include <vector>

namespace kova::assets {

constexpr int kSongTicksPerQuarter = 240;
constexpr int kSongBars = 36;
constexpr std::uint32_t kSongTempoUs = 468750;  // 128 beats per minute
constexpr std::uint32_t kSongTicks = std::uint32_t(kSongBars) * 4 * kSongTicksPerQuarter;

std::vector<std::uint8_t> make_song();

}  // namespace kova::assets
