#include "pc/machine/keyboard.h"

#include <algorithm>
#include <cctype>

#include "pc/machine/io_bus.h"
#include "pc/machine/scheduler.h"

namespace kova {

namespace {
// Set-1 make codes 0x00-0x39 and the characters on their keys, US layout.
constexpr char kScanToAscii[0x3A] = {0,   27,  '1', '2', '3', '4', '5', '6', '7', '8', '9',  '0', '-', '=',  8,
                                     9,   'q', 'w', 'e', 'r', 't', 'y', 'u', 'i', 'o', 'p',  '[', ']', 13,   0,
                                     'a', 's', 'd', 'f', 'g', 'h', 'j', 'k', 'l', ';', '\'', '`', 0,   '\\', 'z',
                                     'x', 'c', 'v', 'b', 'n', 'm', ',', '.', '/', 0,   '*',  0,   ' '};
constexpr Ticks kKeyRepresentDelay = 14'318;  // about 1 ms between buffered keys
}  // namespace

ScanKey scan_key_for(char c) {
  char lower = char(std::tolower(static_cast<unsigned char>(c)));
  if (c == '\n') lower = 13;
  for (std::size_t scan = 1; scan < sizeof kScanToAscii; ++scan)
    if (kScanToAscii[scan] == lower && lower != 0)
      return ScanKey{std::uint8_t(scan), std::uint8_t(c == '\n' ? 13 : c)};
  return ScanKey{};
}

Keyboard::Keyboard(Scheduler& scheduler, IrqLine irq) : scheduler_(scheduler), irq_(irq) {
  slot_ = scheduler_.add(&Keyboard::on_key, this);
}

void Keyboard::attach(IoBus& bus) {
  PortHandler h{[](void* c, std::uint16_t p) { return static_cast<Keyboard*>(c)->read(p); }, nullptr, this};
  bus.map(0x60, 1, h);
  bus.map(0x64, 1, h);
}

void Keyboard::send_at(Ticks when, std::uint8_t code) {
  auto at =
      std::upper_bound(script_.begin(), script_.end(), when, [](Ticks t, const Pending& p) { return t < p.when; });
  script_.insert(at, Pending{when, code});
  arm();
}

void Keyboard::send_now(std::uint8_t code) { send_at(scheduler_.now(), code); }

void Keyboard::arm() {
  if (full_ || script_.empty()) {
    scheduler_.cancel(slot_);
    return;
  }
  scheduler_.schedule(slot_, std::max(script_.front().when, scheduler_.now()));
}

void Keyboard::on_key(void* self, Ticks) {
  auto* kb = static_cast<Keyboard*>(self);
  if (kb->full_ || kb->script_.empty()) return;
  kb->data_ = kb->script_.front().code;
  kb->script_.pop_front();
  kb->full_ = true;
  kb->irq_.raise();
}

std::uint8_t Keyboard::read(std::uint16_t port) {
  if (port == 0x64) return full_ ? 0x1D : 0x1C;
  if (full_) {
    full_ = false;
    if (!script_.empty())
      scheduler_.schedule(slot_, std::max(script_.front().when, scheduler_.now() + kKeyRepresentDelay));
  }
  return data_;
}

}  // namespace kova
