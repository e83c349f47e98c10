#pragma once
// The 8237 DMA controller as software programs channel 1, the Sound
// Blaster's: its ports and the bytes written to them (dma8237.h has the rest).
#include <cstdint>

namespace kova::dma_port {

inline constexpr std::uint16_t kChannel1Address = 0x02;  // low then high byte
inline constexpr std::uint16_t kChannel1Count = 0x03;    // low then high byte; c moves c + 1 bytes
inline constexpr std::uint16_t kSingleMask = 0x0A;       // bits 1-0 channel, bit 2 set = masked
inline constexpr std::uint16_t kMode = 0x0B;
inline constexpr std::uint16_t kClearFlipFlop = 0x0C;  // the next byte is the low byte
inline constexpr std::uint16_t kChannel1Page = 0x83;   // address bits 16-19

// Single-mask bytes of channel 1.
inline constexpr std::uint8_t kMaskChannel1 = 0x05;
inline constexpr std::uint8_t kUnmaskChannel1 = 0x01;

// Mode bytes of channel 1: single transfers, incrementing, auto-initialise;
// memory to device (read) or device to memory (write).
inline constexpr std::uint8_t kChannel1AutoRead = 0x59;
inline constexpr std::uint8_t kChannel1AutoWrite = 0x55;

}  // namespace kova::dma_port
