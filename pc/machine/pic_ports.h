#pragma once
// The 8259 pair as software programs it: the ports of the master and the
// slave controller and the command bytes sent to them (pic.h has the rest).
#include <cstdint>

namespace kova::pic_port {

inline constexpr std::uint16_t kMasterCommand = 0x20;  // ICW1, OCW2 (EOI), OCW3; reads IRR or ISR
inline constexpr std::uint16_t kMasterMask = 0x21;     // the interrupt mask (bit set = line disabled)
inline constexpr std::uint16_t kSlaveCommand = 0xA0;
inline constexpr std::uint16_t kSlaveMask = 0xA1;

// The interrupt vectors of lines 0 and 8, as the BIOS sets the pair up.
inline constexpr std::uint8_t kMasterVectorBase = 0x08;
inline constexpr std::uint8_t kSlaveVectorBase = 0x70;

// OCW2: end of interrupt for the level served last, or for level n
// (kSpecificEoi | n). OCW3: command-port reads give the request register.
inline constexpr std::uint8_t kEoi = 0x20;
inline constexpr std::uint8_t kSpecificEoi = 0x60;
inline constexpr std::uint8_t kReadRequests = 0x0A;

}  // namespace kova::pic_port
