#pragma once
// The BIOS: power-on set-up of the interrupt vector table and the BIOS data
// area, and native handlers at F000 for
//   int 08h  timer tick: tick count at 0040:006C with the midnight roll-over,
//            int 1Ch, end of interrupt
//   int 09h  keyboard: set-1 codes from port 0x60, the shift state and the
//            key buffer (bios_keys.h has what each key puts in it)
//   int 10h  video: AH=00h mode set (through the attached video card), AH=0Fh,
//            AX=1012h DAC block load
//   int 16h  keyboard services: AH=00h/10h read, AH=01h/11h status,
//            AH=02h/12h shift state
//   int 1Ah  time of day: AH=00h read (enables interrupts while it runs), AH=01h set
//   int 71h  IRQ 9, the AT's home of the PC bus's line 2: slave end of
//            interrupt, then INT 0Ah
// Every other vector points at an IRET; the hardware-interrupt vectors of
// lines the BIOS does not serve acknowledge their controller and return.
#include <cstdint>
#include <functional>

#include "pc/machine/clock.h"
#include "pc/machine/regs.h"
#include "pc/memory/far_ptr.h"

namespace kova {

class Machine;

namespace bda {
inline constexpr std::uint32_t kKeyHead = 0x41A;
inline constexpr std::uint32_t kKeyTail = 0x41C;
inline constexpr std::uint16_t kKeyBufferStart = 0x1E;  // offsets in segment 0x40
inline constexpr std::uint16_t kKeyBufferEnd = 0x3E;
inline constexpr std::uint32_t kVideoMode = 0x449;
inline constexpr std::uint32_t kTickCount = 0x46C;
inline constexpr std::uint32_t kMidnight = 0x470;
inline constexpr std::uint32_t kTicksPerDay = 0x1800B0;
}  // namespace bda

class Bios {
 public:
  explicit Bios(Machine& machine);
  // Fills the vector table and data area as the POST leaves them.
  void power_on();

  // The video card's mode set, called by int 10h AH=00h with the mode number.
  void set_video_mode_handler(std::function<void(std::uint8_t mode)> handler) {
    video_mode_handler_ = std::move(handler);
  }

  // Keys waiting in the BIOS buffer.
  int keys_buffered() const;
  std::uint32_t tick_count() const;

  // Addresses of the BIOS's own handlers (what the vectors hold after power-on).
  FarPtr int08_address() const { return int08_; }
  FarPtr iret_address() const { return iret_; }

 private:
  void int08(Regs& r);
  void int09(Regs& r);
  void int10(Regs& r);
  void int16(Regs& r);
  void int1a(Regs& r);
  bool pop_key(std::uint16_t& key, bool remove);
  void take_key_code(std::uint8_t code);
  bool shift_key(std::uint8_t make, bool e0, bool pressed);
  void buffer_key(std::uint16_t word);

  Machine& m_;
  FarPtr int08_, iret_;
  std::function<void(std::uint8_t)> video_mode_handler_;
  int pause_codes_left_ = 0;   // codes of the Pause key's sequence still to come
  std::uint8_t alt_code_ = 0;  // a character code typed on the keypad with Alt held
};

}  // namespace kova
