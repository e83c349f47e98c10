#include "pc/bios/bios.h"

#include "pc/machine/keyboard.h"
#include "pc/machine/machine.h"

namespace kova {

namespace {
constexpr Ticks kBiosCallTicks = ticks_from_us(10);  // a short BIOS service
constexpr Ticks kKeyWaitTicks = ticks_from_us(500);  // one idle pass of int 16h AH=00h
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
  std::uint8_t scan = m_.in(0x60);
  if (scan < 0x80) {
    Memory& mem = m_.memory();
    std::uint16_t tail = mem.read16(bda::kKeyTail);
    std::uint16_t next = std::uint16_t(tail + 2);
    if (next >= bda::kKeyBufferEnd) next = bda::kKeyBufferStart;
    if (next != mem.read16(bda::kKeyHead)) {  // a full buffer drops the key (and would beep)
      mem.write16(0x400u + tail, std::uint16_t((scan << 8) | ascii_for_scan(scan)));
      mem.write16(bda::kKeyTail, next);
    }
  }
  m_.out(0x20, 0x20);
  r = saved;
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
  if (fn == 0x00 || fn == 0x10) {
    m_.sti();
    while (!pop_key(key, true)) {
      if (m_.keyboard().exhausted() && !m_.keyboard().live())
        throw GuestFault("the program waits for a key (int 16h) and no key is to come");
      m_.spend(kKeyWaitTicks);
    }
    r.ax = key;
  } else if (fn == 0x01 || fn == 0x11) {
    m_.spend(kBiosCallTicks);
    bool have = pop_key(key, false);
    r.set_zero(!have);
    if (have) r.ax = key;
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
