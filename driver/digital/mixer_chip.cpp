// The mixer chip's levels and inputs: one register written per service.
#include "driver/digital/digital.h"
#include "driver/frame/driver.h"
#include "pc/devices/sb/sb_ports.h"

namespace kova::driver {

void Digital::register_mixer_chip() {
  // Master, voice and FM need a chip that answered the presence test.
  using namespace mixer_register;
  const std::pair<KvService, std::uint8_t> levels[] = {
      {KvService::kMixMaster, kMaster}, {KvService::kMixVoice, kVoice}, {KvService::kMixFm, kFm}};
  for (auto [service, reg] : levels) {
    d_.set_service(service, [this, reg = reg](Regs& r) {
      if (mixer_present == 0) {
        r.ax = kServiceFailed;
        return;
      }
      mixer_write(reg, r.bl());
      r.ax = 0;
    });
  }
  d_.set_service(KvService::kMixMic, [this](Regs& r) { mixer_write(kMicrophone, r.bl()); });
  d_.set_service(KvService::kMixInput, [this](Regs& r) { mixer_write(kInput, r.bl()); });
  // One level for both sides of line-in.
  d_.set_service(KvService::kMixLine, [this](Regs& r) { mixer_write(kLine, std::uint8_t(r.bl() | (r.bl() << 4))); });
}

}  // namespace kova::driver
