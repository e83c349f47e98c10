#pragma once
// MIDI as the driver reads and sends it: the kinds of channel message (the
// high four bits of the status byte), the meta events and system bytes of a
// MIDI file, and the controllers the FM voices answer.
#include <cstdint>

namespace kova::midi {

inline constexpr std::uint8_t kStatusBit = 0x80;  // set in a status byte, clear in data bytes
inline constexpr std::uint8_t kKindMask = 0xF0;
inline constexpr std::uint8_t kChannelMask = 0x0F;

// Channel messages.
inline constexpr std::uint8_t kNoteOff = 0x80;
inline constexpr std::uint8_t kNoteOn = 0x90;  // velocity 0: a note-off
inline constexpr std::uint8_t kControlChange = 0xB0;
inline constexpr std::uint8_t kProgramChange = 0xC0;

// System bytes and meta events of a MIDI file.
inline constexpr std::uint8_t kSysEx = 0xF0;
inline constexpr std::uint8_t kSysExEscape = 0xF7;
inline constexpr std::uint8_t kMetaEvent = 0xFF;
inline constexpr std::uint8_t kMetaEndOfTrack = 0x2F;
inline constexpr std::uint8_t kMetaTempo = 0x51;

// Controllers.
inline constexpr std::uint8_t kVolume = 7;
inline constexpr std::uint8_t kRhythmMode = 103;  // 1: rhythm mode on, 0: off
inline constexpr std::uint8_t kPitchUp = 104;     // the channel's notes this many 1/128 semitones up
inline constexpr std::uint8_t kPitchDown = 105;   // ... and down
inline constexpr std::uint8_t kAllNotesOff = 123;

}  // namespace kova::midi
