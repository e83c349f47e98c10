#pragma once
// The keyboard controller as the BIOS sees it: a set-1 code (a make code, a
// break code = make | 0x80, or the E0 prefix of the enhanced keyboard's grey
// keys) appears at port 0x60 with IRQ 1 (status at 0x64, bit 0 = output
// buffer full). Codes come from a script of (virtual time, key) pairs, or are
// sent live by a front end. A code is presented only after the previous one
// was read, as the 8042 holds its output buffer.
#include <cstdint>
#include <deque>

#include "pc/machine/clock.h"
#include "pc/machine/pic.h"

namespace kova {

class IoBus;
class Scheduler;

struct ScanKey {
  std::uint8_t scan = 0;   // set-1 make code
  std::uint8_t ascii = 0;  // the character the BIOS stores with it
};

// Set-1 make codes for the keys a script can name: letters, digits, space,
// Enter, Escape, Backspace, Tab. Returns scan 0 for other characters.
ScanKey scan_key_for(char c);

class Keyboard {
 public:
  // `irq`: the line a key code raises (IRQ 1).
  Keyboard(Scheduler& scheduler, IrqLine irq);
  void attach(IoBus& bus);

  // Script: the key's make code is sent at virtual time `when`.
  void press_at(Ticks when, ScanKey key) { send_at(when, key.scan); }
  void press_at(Ticks when, char c) { press_at(when, scan_key_for(c)); }
  // Live: one code sent now, after the codes still waiting.
  void send_now(std::uint8_t code);
  // No scripted key is still to come (and no live source is attached).
  bool exhausted() const { return script_.empty() && !full_; }
  void set_live(bool live) { live_ = live; }
  bool live() const { return live_; }

  std::uint8_t read(std::uint16_t port);

 private:
  static void on_key(void* self, Ticks when);
  void arm();

  void send_at(Ticks when, std::uint8_t code);

  struct Pending {
    Ticks when;
    std::uint8_t code;
  };
  Scheduler& scheduler_;
  IrqLine irq_;
  int slot_ = -1;
  std::deque<Pending> script_;
  std::uint8_t data_ = 0;
  bool full_ = false;
  bool live_ = false;
};

}  // namespace kova
