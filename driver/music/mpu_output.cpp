// The MPU-401 in UART mode: status at 0x331 (bit 6 clear = ready for a byte,
// bit 7 clear = a byte waits to be read), commands to 0x331, MIDI data
// to and from 0x330.
#include "driver/frame/driver.h"

namespace kova::driver {

namespace {
constexpr std::uint16_t kMpuData = 0x330;
constexpr std::uint16_t kMpuStatus = 0x331;
constexpr std::uint8_t kOutputBusy = 0x40;
constexpr std::uint8_t kInputEmpty = 0x80;
constexpr std::uint8_t kCmdReset = 0xFF;
constexpr std::uint8_t kCmdUartMode = 0x3F;
constexpr std::uint8_t kAck = 0xFE;
constexpr int kStatusPolls = 65535;
constexpr int kResetAttempts = 3;
}  // namespace

bool Music::mpu_wait(std::uint8_t bit) {
  Machine& m = d_.machine();
  // clang-format 14 reads "in(name) & x" as a declaration and closes up the &.
  // clang-format off
  for (int i = 0; i < kStatusPolls; ++i)
    if ((m.in(kMpuStatus) & bit) == 0) return true;
  // clang-format on
  return false;
}

void Music::mpu_write(std::uint8_t byte) {
  if (!mpu_wait(kOutputBusy)) return;  // an interface that never becomes ready loses the byte
  d_.machine().out(kMpuData, byte);
  d_.fm().call_output_hook(byte, 0);
}

bool Music::mpu_reset_uart() {
  Machine& m = d_.machine();
  for (int attempt = 0; attempt < kResetAttempts; ++attempt) {
    if (!mpu_wait(kOutputBusy)) return false;
    m.out(kMpuStatus, kCmdReset);
    if (!mpu_wait(kInputEmpty)) return false;
    if (m.in(kMpuData) != kAck) continue;
    if (!mpu_wait(kOutputBusy)) return false;
    m.out(kMpuStatus, kCmdUartMode);  // its acknowledgement is left unread
    return true;
  }
  return false;
}

}  // namespace kova::driver
