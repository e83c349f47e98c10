#pragma once
// The OPL2 as software programs it: its two ports on the AdLib, the
// registers by the number of their first (the operator's offset or the
// channel is added), and the bits software sets and tests. opl2_registers.h
// has every field.
#include <cstdint>

namespace kova {

namespace opl2_port {
inline constexpr std::uint16_t kAddress = 0x388;  // write: register index; read: status
inline constexpr std::uint16_t kData = 0x389;     // write: the indexed register's value
}  // namespace opl2_port

namespace opl2_register {
inline constexpr std::uint8_t kTest = 0x01;
inline constexpr std::uint8_t kTimer1 = 0x02;
inline constexpr std::uint8_t kTimerControl = 0x04;
inline constexpr std::uint8_t kCsmNoteSelect = 0x08;
inline constexpr std::uint8_t kCharacter = 0x20;           // + operator: AM, VIB, EGT, KSR, MULT
inline constexpr std::uint8_t kLevel = 0x40;               // + operator: KSL, total level
inline constexpr std::uint8_t kAttackDecay = 0x60;         // + operator
inline constexpr std::uint8_t kSustainRelease = 0x80;      // + operator
inline constexpr std::uint8_t kFnumberLow = 0xA0;          // + channel
inline constexpr std::uint8_t kKeyBlock = 0xB0;            // + channel: key-on, block, F-number bits 9-8
inline constexpr std::uint8_t kRhythm = 0xBD;              // depths, rhythm mode and the drums' keys
inline constexpr std::uint8_t kFeedbackConnection = 0xC0;  // + channel
inline constexpr std::uint8_t kWaveform = 0xE0;            // + operator

inline constexpr std::uint8_t kWaveformSelectEnable = 0x20;  // of kTest
inline constexpr std::uint8_t kKeyOn = 0x20;                 // of kKeyBlock
// Of kTimerControl: clear both flags; mask timer 1, timer 2; start timer 1.
inline constexpr std::uint8_t kResetFlags = 0x80;
inline constexpr std::uint8_t kMaskTimer1 = 0x40;
inline constexpr std::uint8_t kMaskTimer2 = 0x20;
inline constexpr std::uint8_t kStartTimer1 = 0x01;
// Of the status: the IRQ, timer-1 and timer-2 flags.
inline constexpr std::uint8_t kStatusFlags = 0xE0;
}  // namespace opl2_register

}  // namespace kova
