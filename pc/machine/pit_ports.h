#pragma once
// The 8254 timer and system control port B as software programs them: the
// ports, the control words used, and port B's bits (pit.h has the rest).
#include <cstdint>

namespace kova::pit_port {

inline constexpr std::uint16_t kChannel0 = 0x40;
inline constexpr std::uint16_t kChannel2 = 0x42;
inline constexpr std::uint16_t kControl = 0x43;
inline constexpr std::uint16_t kPortB = 0x61;

// Control words: the channel in bits 7-6, the low then the high byte of the
// count (bits 5-4 = 11), the mode in bits 3-1, binary counting.
inline constexpr std::uint8_t kChannel0RateGenerator = 0x34;  // channel 0, mode 2
inline constexpr std::uint8_t kChannel2OneShot = 0xB0;        // channel 2, mode 0
inline constexpr std::uint8_t kChannel2SquareWave = 0xB6;     // channel 2, mode 3

// Port B: channel 2's gate and the speaker's data bit (channel 2's output
// reaches the speaker while it is set).
inline constexpr std::uint8_t kGate2 = 0x01;
inline constexpr std::uint8_t kSpeakerData = 0x02;

}  // namespace kova::pit_port
