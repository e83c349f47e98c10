#include "driver/fm/fm.h"

#include "driver/frame/driver.h"
#include "pc/devices/opl2/opl2_ports.h"

namespace kova::driver {

namespace {
constexpr std::uint16_t kAddressPort = opl2_port::kAddress;
constexpr std::uint16_t kDataPort = opl2_port::kData;
}  // namespace

Fm::Fm(Driver& driver) : fm_instruments(builtin_fm_instruments()), d_(driver) {}

void Fm::init() {
  init_instrument_services();
  init_channel_services();
  d_.set_service(KvService::kFmDetect, [this](Regs& r) { r.ax = fm_detect(); });
  d_.set_service(KvService::kFmWriteHook, [this](Regs& r) {
    // Offset and segment change together: services run with interrupts off.
    output_hook = r.dx == 0 ? FarPtr() : FarPtr(r.dx, r.bx);
  });
}

// The YM3812 needs 3.3 us after an index write and 23 us after a data write
// before the next access; port reads (about 1 us each) are the only delay.
void Fm::fm_write(std::uint8_t reg, std::uint8_t value) {
  // The chip's reads (a status read only brings its timers up to date, the
  // data port reads nothing) do the same whenever they come: a run of them
  // may take its time in one step.
  Machine& m = d_.machine();
  m.out(kAddressPort, reg);
  m.in_repeat(kAddressPort, 6);
  m.out(kDataPort, value);
  m.in_repeat(kDataPort, 70);
  call_output_hook(reg, value);
}

void Fm::fm_clear_chip() {
  for (int reg = 0; reg <= 0xFF; ++reg) fm_write(std::uint8_t(reg), 0);
}

void Fm::call_output_hook(std::uint8_t al, std::uint8_t ah) {
  if (output_hook.segment == 0) return;
  Regs r;
  r.ax = std::uint16_t(al | (ah << 8));
  r.ds = d_.data_segment();
  d_.machine().call_far(output_hook, r);
}

// Timer 1 runs out after 255 x 80 us; a real chip shows no flag after the
// reset and flags timer 1 (with IRQ) once the preset 255 has overflowed. An
// empty bus reads 0xFF both times.
std::uint16_t Fm::fm_detect() {
  Machine& m = d_.machine();
  std::uint16_t last = kAddressPort;
  auto put = [&](std::uint16_t port, std::uint8_t v) {
    m.out(port, v);
    last = port;
    for (int pass = 0; pass < 2303; ++pass) {  // the pause: reads of the port written last
      m.in(last);
      m.in(last);
      m.in(last);
    }
  };
  using namespace opl2_register;
  put(kAddressPort, kTimerControl);
  put(kDataPort, kMaskTimer1 | kMaskTimer2);
  put(kDataPort, kResetFlags);
  std::uint8_t first = m.in(kAddressPort);
  put(kAddressPort, kTimer1);
  put(kDataPort, 0xFF);  // preset 255
  put(kAddressPort, kTimerControl);
  put(kDataPort, kMaskTimer2 | kStartTimer1);
  std::uint8_t second = m.in(kAddressPort);
  put(kAddressPort, kTimerControl);
  put(kDataPort, kMaskTimer1 | kMaskTimer2);
  put(kDataPort, kResetFlags);
  return ((first & kStatusFlags) & (second & kStatusFlags)) == 0 ? 1 : 0;
}

}  // namespace kova::driver
