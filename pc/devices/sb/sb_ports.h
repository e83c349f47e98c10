#pragma once
// The Sound Blaster as software programs it: its ports (offsets from the
// card's base port), the DSP's commands and status bits, and the mixer
// chip's registers. The card's model decodes these and the driver sends
// them, both by these names.
#include <cstdint>

namespace kova {

// Ports, as offsets from the base port.
namespace sb_port {
inline constexpr std::uint16_t kMixerIndex = 0x4;     // write: the mixer register to reach
inline constexpr std::uint16_t kMixerData = 0x5;      // the mixer register's value
inline constexpr std::uint16_t kDspReset = 0x6;       // write 1 then 0: reset the DSP
inline constexpr std::uint16_t kDspRead = 0xA;        // read: the next byte of the read buffer
inline constexpr std::uint16_t kDspWrite = 0xC;       // write: command or data; read: write status
inline constexpr std::uint16_t kDspReadStatus = 0xE;  // read: read-buffer status; acknowledges the interrupt
}  // namespace sb_port

// Bit 7 of the write status (busy) and of the read-buffer status (a byte
// waits), and the byte a DSP puts in its read buffer when a reset ends.
inline constexpr std::uint8_t kDspStatusBit = 0x80;
inline constexpr std::uint8_t kDspResetDone = 0xAA;
inline constexpr bool dsp_status_set(std::uint8_t status) { return (status & kDspStatusBit) != 0; }

// The DSP's commands and the bytes that follow each.
namespace dsp_command {
inline constexpr std::uint8_t kDirectOutput = 0x10;      // v: one 8-bit sample at once
inline constexpr std::uint8_t kOutput8 = 0x14;           // lo hi: (hi:lo) + 1 bytes of 8-bit PCM by DMA
inline constexpr std::uint8_t kAdpcm2 = 0x16;            // lo hi: 2-bit ADPCM by DMA
inline constexpr std::uint8_t kAdpcm2Reference = 0x17;   // lo hi: the same, the first byte a reference
inline constexpr std::uint8_t kInput8 = 0x24;            // lo hi: (hi:lo) + 1 bytes of 8-bit input by DMA
inline constexpr std::uint8_t kTimeConstant = 0x40;      // tc: one sample every 256 - tc microseconds
inline constexpr std::uint8_t kAdpcm4 = 0x74;            // lo hi: 4-bit ADPCM by DMA
inline constexpr std::uint8_t kAdpcm4Reference = 0x75;   // lo hi: the same, the first byte a reference
inline constexpr std::uint8_t kAdpcm26 = 0x76;           // lo hi: 2.6-bit ADPCM by DMA
inline constexpr std::uint8_t kAdpcm26Reference = 0x77;  // lo hi: the same, the first byte a reference
inline constexpr std::uint8_t kSilence = 0x80;           // lo hi: (hi:lo) + 1 samples of silence
inline constexpr std::uint8_t kHaltDma = 0xD0;           // halt the DMA operation
inline constexpr std::uint8_t kSpeakerOn = 0xD1;         // the DAC reaches the output
inline constexpr std::uint8_t kSpeakerOff = 0xD3;        // the DAC is cut off (after a reset)
inline constexpr std::uint8_t kContinueDma = 0xD4;       // go on with a halted DMA operation
inline constexpr std::uint8_t kSpeakerStatus = 0xD8;     // 0xFF into the read buffer while on, else 0x00
inline constexpr std::uint8_t kInvert = 0xE0;            // v: ~v into the read buffer
inline constexpr std::uint8_t kVersion = 0xE1;           // major, then minor into the read buffer
}  // namespace dsp_command

// The mixer chip's registers (Sound Blaster Pro).
namespace mixer_register {
inline constexpr std::uint8_t kReset = 0x00;       // write any value: every register back to its reset value
inline constexpr std::uint8_t kVoice = 0x04;       // the DSP's volume, left and right nibbles
inline constexpr std::uint8_t kMicrophone = 0x0A;  // microphone level, bits 2-0
inline constexpr std::uint8_t kInput = 0x0C;       // input source and filter
inline constexpr std::uint8_t kOutput = 0x0E;      // stereo and output filter
inline constexpr std::uint8_t kMaster = 0x22;      // master volume, left and right nibbles
inline constexpr std::uint8_t kFm = 0x26;          // FM volume, left and right nibbles
inline constexpr std::uint8_t kCd = 0x28;          // CD volume, left and right nibbles
inline constexpr std::uint8_t kLine = 0x2E;        // line-in volume, left and right nibbles
}  // namespace mixer_register

}  // namespace kova
