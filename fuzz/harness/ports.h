#pragma once
// The input of the ports target: operations of 4 bytes each,
//   byte 0: bits 0-6 the operation (modulo kPortOpKinds); bit 7 set puts
//           a poke into the VGA window
//   byte 1: the port, as an index into kPorts (modulo its size), or the
//           high byte of a poke's offset
//   byte 2: the value written, or the low byte of the offset
//   byte 3: the high byte of a word, the poked byte, or the idle time in
//           units of 20 us
#include <cstddef>
#include <cstdint>

namespace kova::fuzz {

enum class PortOp : std::uint8_t { kOut, kIn, kOutWord, kPoke, kInterruptFlag, kIdle };
inline constexpr std::uint8_t kPortOpKinds = 6;
inline constexpr std::size_t kOpBytes = 4;

// The ports the devices answer: DMA, PIC, PIT and the speaker gate,
// keyboard, game port, Sound Blaster DSP and mixer chip, MPU-401, OPL2, VGA.
inline constexpr std::uint16_t kPorts[] = {
    0x00,  0x01,  0x02,  0x03,  0x04,  0x05,  0x06,  0x07,  0x08,  0x09,  0x0A,  0x0B,  0x0C,  0x0D,  0x0E,  0x0F,
    0x81,  0x82,  0x83,  0x87,  0x20,  0x21,  0xA0,  0xA1,  0x40,  0x41,  0x42,  0x43,  0x61,  0x60,  0x64,  0x201,
    0x220, 0x221, 0x222, 0x223, 0x224, 0x225, 0x226, 0x228, 0x229, 0x22A, 0x22C, 0x22E, 0x330, 0x331, 0x388, 0x389,
    0x3C0, 0x3C1, 0x3C2, 0x3C4, 0x3C5, 0x3C6, 0x3C7, 0x3C8, 0x3C9, 0x3CC, 0x3CE, 0x3CF, 0x3D4, 0x3D5, 0x3DA};

}  // namespace kova::fuzz
