#include "driver/joystick/joystick.h"

#include "driver/frame/driver.h"

namespace kova::driver {

namespace {
// Services 42 and 43: count x 64 / centre and the remainder, or the count
// x 64 as it is while no centre has been taken.
void scaled(Regs& r, std::uint16_t count, std::uint16_t center) {
  const std::uint16_t product = std::uint16_t(count * 64u);
  if (center == 0) {
    r.ax = product;
    return;
  }
  r.ax = std::uint16_t(product / center);
  r.dx = std::uint16_t(product % center);
}
}  // namespace

void Joystick::init() {
  d_.set_service(KvService::kStickSample, [this](Regs&) { sample(); });
  d_.set_service(KvService::kStickHorizontal, [this](Regs& r) { scaled(r, joy_x_count, joy_x_center); });
  d_.set_service(KvService::kStickVertical, [this](Regs& r) { scaled(r, joy_y_count, joy_y_center); });
  d_.set_service(KvService::kStickPressed, [this](Regs& r) {
    // Only four buttons are kept; any other number reads as released.
    r.ax = r.al() < joy_buttons.size() ? joy_buttons[r.al()] : 0;
  });
}

void Joystick::sample() {
  Machine& m = d_.machine();
  m.cli();  // no interrupt may stretch the measurement; they wait for the return
  joy_x_count = 0;
  joy_y_count = 0;
  const std::uint8_t buttons = m.in(kPort);
  for (int n = 3; n >= 0; --n) joy_buttons[std::size_t(n)] = (buttons & (0x10 << n)) ? 0 : 1;
  // Any write fires the four one-shots; the repeats let them settle.
  for (int i = 0; i < kTriggerWrites; ++i) m.out(kPort, 0);
  for (int i = 0; i < kSamples; ++i) {
    const std::uint8_t v = m.in(kPort);
    joy_x_count = std::uint16_t(joy_x_count + (v & 1));
    joy_y_count = std::uint16_t(joy_y_count + ((v >> 1) & 1));
  }
  if (joy_x_center == 0) {
    joy_x_center = joy_x_count;
    joy_y_center = joy_y_count;
  }
}

}  // namespace kova::driver
