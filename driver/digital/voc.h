#pragma once
// The Creative Voice File as the driver reads it: a 26-byte header, then
// blocks of a type byte, a 24-bit length and that many bytes of body.
#include <cstdint>

namespace kova::voc {

inline constexpr std::uint16_t kHeaderBytes = 26;
// The block type and the three bytes of its length.
inline constexpr std::uint16_t kBlockHeaderBytes = 4;

// Block types.
inline constexpr std::uint8_t kTerminator = 0;      // no length: the file ends
inline constexpr std::uint8_t kSound = 1;           // time constant, pack, sound data
inline constexpr std::uint8_t kSoundContinued = 2;  // more data of the sound before
inline constexpr std::uint8_t kSilence = 3;         // count (2 bytes), time constant
inline constexpr std::uint8_t kMarker = 4;          // a marker number (2 bytes)
inline constexpr std::uint8_t kText = 5;            // a null-terminated text
inline constexpr std::uint8_t kRepeat = 6;          // repeat count (2 bytes) of what follows
inline constexpr std::uint8_t kRepeatEnd = 7;       // the end of the repeated stretch
inline constexpr std::uint8_t kExtended = 8;        // 16-bit time constant, pack, mode, for the next sound
inline constexpr std::uint8_t kSoundNew = 9;        // rate (4), bits, channels, codec (2), 4 reserved, data

}  // namespace kova::voc
