// The mixer chip's levels and inputs: one register written per service.
#include "driver/digital/digital.h"
#include "driver/frame/driver.h"

namespace kova::driver {

void Digital::register_mixer_chip() {
  // Master, voice and FM need a chip that answered the presence test.
  const std::pair<int, std::uint8_t> levels[] = {{32, 0x22}, {33, 0x04}, {34, 0x26}};
  for (auto [service, reg] : levels) {
    d_.set_service(service, [this, reg = reg](Regs& r) {
      if (mixer_present == 0) {
        r.ax = 0xFFFF;
        return;
      }
      mixer_write(reg, r.bl());
      r.ax = 0;
    });
  }
  d_.set_service(KvService::kMixMic, [this](Regs& r) { mixer_write(0x0A, r.bl()); });
  d_.set_service(KvService::kMixInput, [this](Regs& r) { mixer_write(0x0C, r.bl()); });
  // One level for both sides of line-in.
  d_.set_service(KvService::kMixLine, [this](Regs& r) { mixer_write(0x2E, std::uint8_t(r.bl() | (r.bl() << 4))); });
}

}  // namespace kova::driver
