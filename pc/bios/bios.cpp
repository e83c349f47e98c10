#include "pc/bios/bios.h"

#include "pc/bios/bios_keys.h"
#include "pc/machine/keyboard.h"
#include "pc/machine/machine.h"

namespace kova {

namespace {
constexpr Ticks kBiosCallTicks = ticks_from_us(10);  // a short BIOS service
constexpr Ticks kKeyWaitTicks = ticks_from_us(500);  // one idle pass of int 16h AH=00h
// Bits of the data area's keyboard bytes beyond the shift flags.
constexpr std::uint8_t kLeftCtrlHeld = 0x01, kLeftAltHeld = 0x02;  // 0040:0018
constexpr std::uint8_t kLastWasE0 = 0x02, kRightCtrl = 0x04, kRightAlt = 0x08,
                       kEnhancedKeyboard = 0x10;  // 0040:0096
}  // namespace

Bios::Bios(Machine& machine) : m_(machine) {}

void Bios::power_on() {
  CodeMap& code = m_.code();
  // The real BIOS keeps a lone IRET at F000:FF53; ours lives there too.
  iret_ = FarPtr(kBiosCodeSegment, 0xFF53);
  code.place(iret_, "bios iret", [](Regs&) {});
  FarPtr hw_master = code.add(kBiosCodeSegment, "bios default irq (master)", [this](Regs&) { m_.out(0x20, 0x20); });
  FarPtr hw_slave = code.add(kBiosCodeSegment, "bios default irq (slave)", [this](Regs&) {
    m_.out(0xA0, 0x20);
    m_.out(0x20, 0x20);
  });
  for (int v = 0; v < 256; ++v) m_.set_vector(std::uint8_t(v), iret_);
  for (int v = 0x08; v <= 0x0F; ++v) m_.set_vector(std::uint8_t(v), hw_master);
  for (int v = 0x70; v <= 0x77; ++v) m_.set_vector(std::uint8_t(v), hw_slave);
  // IRQ 9 is the PC bus's line 2 on the AT: the BIOS ends the slave's
  // interrupt and raises INT 0Ah, where software for line 2 waits.
  m_.set_vector(0x71, code.add(kBiosCodeSegment, "bios int 71h (irq 9 to int 0Ah)", [this](Regs& r) {
    m_.out(0xA0, 0x20);
    Regs line2 = r;
    m_.int86(0x0A, line2);
  }));

  int08_ = code.add(kBiosCodeSegment, "bios int 08h", [this](Regs& r) { int08(r); });
  m_.set_vector(0x08, int08_);
  m_.set_vector(0x09, code.add(kBiosCodeSegment, "bios int 09h", [this](Regs& r) { int09(r); }));
  m_.set_vector(0x10, code.add(kBiosCodeSegment, "bios int 10h", [this](Regs& r) { int10(r); }));
  m_.set_vector(0x16, code.add(kBiosCodeSegment, "bios int 16h", [this](Regs& r) { int16(r); }));
  m_.set_vector(0x1A, code.add(kBiosCodeSegment, "bios int 1Ah", [this](Regs& r) { int1a(r); }));

  Memory& mem = m_.memory();
  mem.write16(bda::kKeyHead, bda::kKeyBufferStart);
  mem.write16(bda::kKeyTail, bda::kKeyBufferStart);
  mem.write16(0x480, bda::kKeyBufferStart);
  mem.write16(0x482, bda::kKeyBufferEnd);
  mem.write8(bda::kVideoMode, 3);
  mem.write8(bda::kShiftFlags, 0);
  mem.write8(bda::kShiftFlags2, 0);
  mem.write8(bda::kKeyboardStatus, kEnhancedKeyboard);
  mem.write32(bda::kTickCount, 0);
  mem.write8(bda::kMidnight, 0);
  m_.cpu().interrupt_flag = true;  // DOS hands programs control with interrupts on
}

std::uint32_t Bios::tick_count() const { return m_.memory().read32(bda::kTickCount); }

int Bios::keys_buffered() const {
  const Memory& mem = m_.memory();
  int head = mem.read16(bda::kKeyHead), tail = mem.read16(bda::kKeyTail);
  int size = bda::kKeyBufferEnd - bda::kKeyBufferStart;
  return ((tail - head + size) % size) / 2;
}

void Bios::int08(Regs& r) {
  Regs saved = r;
  Memory& mem = m_.memory();
  std::uint32_t ticks = mem.read32(bda::kTickCount) + 1;
  if (ticks >= bda::kTicksPerDay) {
    ticks = 0;
    mem.write8(bda::kMidnight, 1);
  }
  mem.write32(bda::kTickCount, ticks);
  Regs user;
  m_.int86(0x1C, user);
  m_.out(0x20, 0x20);
  r = saved;
}

void Bios::int09(Regs& r) {
  Regs saved = r;
  take_key_code(m_.in(0x60));
  m_.out(0x20, 0x20);
  r = saved;
}

void Bios::take_key_code(std::uint8_t code) {
  Memory& mem = m_.memory();
  std::uint8_t status = mem.read8(bda::kKeyboardStatus);
  if (code == 0xE0) {
    mem.write8(bda::kKeyboardStatus, status | kLastWasE0);
    return;
  }
  if (code == 0xE1) {  // Pause: E1 1D 45, E1 9D C5; the BIOS's pause is not modelled
    pause_codes_left_ = 2;
    return;
  }
  if (pause_codes_left_ > 0) {
    --pause_codes_left_;
    return;
  }
  const bool e0 = (status & kLastWasE0) != 0;
  mem.write8(bda::kKeyboardStatus, status & ~kLastWasE0);
  const std::uint8_t make = code & 0x7F;
  const bool pressed = (code & 0x80) == 0;
  if (e0 && (make == 0x2A || make == 0x36)) return;  // the keyboard's own shift around grey keys
  if (shift_key(make, e0, pressed)) return;
  std::uint8_t flags = mem.read8(bda::kShiftFlags);
  if (!pressed) return;  // only the shift and lock keys' releases mean something
  if (flags & shift::kAlt) {
    int digit = keypad_digit(make, e0);
    if (digit >= 0) {
      alt_code_ = std::uint8_t(alt_code_ * 10 + digit);
      return;
    }
  }
  const bool shifted = (flags & (shift::kLeftShift | shift::kRightShift)) != 0;
  const bool keypad_digits = ((flags & shift::kNumLock) != 0) != shifted;
  if (make == 0x52 && (e0 || !keypad_digits) && !(flags & (shift::kCtrl | shift::kAlt))) {
    // Insert (not keypad 0) toggles the insert state once per press.
    std::uint8_t flags2 = mem.read8(bda::kShiftFlags2);
    if (!(flags2 & shift::kInsert)) mem.write8(bda::kShiftFlags, flags ^ shift::kInsert);
    mem.write8(bda::kShiftFlags2, flags2 | shift::kInsert);
  }
  std::uint16_t word = bios_key_word(make, e0, flags);
  if (word != 0) buffer_key(word);
}

// Shift, Ctrl, Alt and the lock keys: the data area's state. True when
// `make` is one of them.
bool Bios::shift_key(std::uint8_t make, bool e0, bool pressed) {
  Memory& mem = m_.memory();
  std::uint8_t flags = mem.read8(bda::kShiftFlags);
  std::uint8_t flags2 = mem.read8(bda::kShiftFlags2);
  std::uint8_t status = mem.read8(bda::kKeyboardStatus);
  auto set = [pressed](std::uint8_t& byte, std::uint8_t bit) { byte = pressed ? (byte | bit) : (byte & ~bit); };
  std::uint8_t lock = 0;
  switch (make) {
    case 0x2A: set(flags, shift::kLeftShift); break;
    case 0x36: set(flags, shift::kRightShift); break;
    case 0x1D: set(e0 ? status : flags2, e0 ? kRightCtrl : kLeftCtrlHeld); break;
    case 0x38: set(e0 ? status : flags2, e0 ? kRightAlt : kLeftAltHeld); break;
    case 0x3A: lock = shift::kCapsLock; break;
    case 0x45: lock = shift::kNumLock; break;
    case 0x46: lock = e0 ? 0 : shift::kScrollLock; break;
    case 0x52:  // Insert's press is a key (see take_key_code); its release ends the held state
      if (!pressed) mem.write8(bda::kShiftFlags2, flags2 & ~shift::kInsert);
      return !pressed;
    default: return false;
  }
  if (lock) {
    // A lock key toggles once per press, not again while it repeats.
    if (pressed && !(flags2 & lock)) flags ^= lock;
    set(flags2, lock);
  }
  bool ctrl = (flags2 & kLeftCtrlHeld) || (status & kRightCtrl);
  bool alt = (flags2 & kLeftAltHeld) || (status & kRightAlt);
  flags =
      std::uint8_t((flags & ~(shift::kCtrl | shift::kAlt)) | (ctrl ? shift::kCtrl : 0) | (alt ? shift::kAlt : 0));
  if (!alt) {
    // Releasing Alt ends a character code typed on the keypad: it goes in.
    if (alt_code_ != 0) buffer_key(alt_code_);
    alt_code_ = 0;
  }
  mem.write8(bda::kShiftFlags, flags);
  mem.write8(bda::kShiftFlags2, flags2);
  mem.write8(bda::kKeyboardStatus, status);
  return true;
}

void Bios::buffer_key(std::uint16_t word) {
  Memory& mem = m_.memory();
  std::uint16_t tail = mem.read16(bda::kKeyTail);
  std::uint16_t next = std::uint16_t(tail + 2);
  if (next >= bda::kKeyBufferEnd) next = bda::kKeyBufferStart;
  if (next == mem.read16(bda::kKeyHead)) return;  // a full buffer drops the key (and would beep)
  mem.write16(0x400u + tail, word);
  mem.write16(bda::kKeyTail, next);
}

bool Bios::pop_key(std::uint16_t& key, bool remove) {
  Memory& mem = m_.memory();
  std::uint16_t head = mem.read16(bda::kKeyHead);
  if (head == mem.read16(bda::kKeyTail)) return false;
  key = mem.read16(0x400u + head);
  if (remove) {
    head = std::uint16_t(head + 2);
    if (head >= bda::kKeyBufferEnd) head = bda::kKeyBufferStart;
    mem.write16(bda::kKeyHead, head);
  }
  return true;
}

void Bios::int16(Regs& r) {
  std::uint8_t fn = r.ah();
  std::uint16_t key = 0;
  // The original functions return the enhanced keys too (as many BIOSes
  // do, rather than dropping them), in the form older programs know.
  auto as_asked = [fn](std::uint16_t word) { return (fn & 0x10) ? word : standard_key_word(word); };
  if (fn == 0x00 || fn == 0x10) {
    m_.sti();
    while (!pop_key(key, true)) {
      if (m_.keyboard().exhausted() && !m_.keyboard().live())
        throw GuestFault("the program waits for a key (int 16h) and no key is to come");
      m_.spend(kKeyWaitTicks);
    }
    r.ax = as_asked(key);
  } else if (fn == 0x01 || fn == 0x11) {
    m_.spend(kBiosCallTicks);
    bool have = pop_key(key, false);
    r.set_zero(!have);
    if (have) r.ax = as_asked(key);
  } else if (fn == 0x02) {
    r.set_al(m_.memory().read8(bda::kShiftFlags));
  } else if (fn == 0x12) {
    // AH: left Ctrl, left Alt, right Ctrl, right Alt, then the lock keys held.
    const Memory& mem = m_.memory();
    std::uint8_t flags2 = mem.read8(bda::kShiftFlags2), status = mem.read8(bda::kKeyboardStatus);
    r.set_al(mem.read8(bda::kShiftFlags));
    r.set_ah(std::uint8_t((flags2 & 0x03) | ((status & kRightCtrl) ? 0x04 : 0) | ((status & kRightAlt) ? 0x08 : 0) |
                          (flags2 & 0x70)));
  }
}

void Bios::int1a(Regs& r) {
  // The time service runs with interrupts enabled, so timer ticks pending
  // while the caller had them disabled are taken here.
  m_.sti();
  m_.spend(kBiosCallTicks);
  m_.cli();
  Memory& mem = m_.memory();
  if (r.ah() == 0x00) {
    std::uint32_t ticks = mem.read32(bda::kTickCount);
    r.cx = std::uint16_t(ticks >> 16);
    r.dx = std::uint16_t(ticks);
    r.set_al(mem.read8(bda::kMidnight));
    mem.write8(bda::kMidnight, 0);
  } else if (r.ah() == 0x01) {
    mem.write32(bda::kTickCount, (std::uint32_t(r.cx) << 16) | r.dx);
    mem.write8(bda::kMidnight, 0);
  }
}

void Bios::int10(Regs& r) {
  m_.spend(kBiosCallTicks);
  Memory& mem = m_.memory();
  if (r.ah() == 0x00) {
    std::uint8_t mode = r.al() & 0x7F;
    if (video_mode_handler_) video_mode_handler_(mode);
    mem.write8(bda::kVideoMode, mode);
  } else if (r.ah() == 0x0F) {
    r.set_al(mem.read8(bda::kVideoMode));
    r.set_ah(mem.read8(bda::kVideoMode) == 0x13 ? 40 : 80);
  } else if (r.ax == 0x1012) {
    // Load CX DAC registers from BX on, three 6-bit levels each, from ES:DX.
    FarPtr table(r.es, r.dx);
    m_.out(0x3C8, r.bl());
    for (unsigned i = 0; i < unsigned(r.cx) * 3u; ++i) m_.out(0x3C9, mem.read8(table + std::uint16_t(i)));
  }
}

}  // namespace kova
