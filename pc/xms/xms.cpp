#include "pc/xms/xms.h"

#include <algorithm>

#include "pc/machine/machine.h"

namespace kova {

namespace {
constexpr Ticks kCallTicks = ticks_from_us(5);  // far call, register checks
constexpr std::uint64_t kMoveBytesPerSecond = 4'000'000;
constexpr std::uint32_t kRealModeEnd = 0x100000;
}  // namespace

Xms::Xms(Machine& machine, std::uint32_t total_kib) : m_(machine), total_kib_(total_kib) {}

void Xms::install() {
  if (entry_.is_null()) {
    entry_ = m_.code().add(kXmsCodeSegment, "xms entry", [this](Regs& r) { entry(r); });
    int2f_ = m_.code().add(kXmsCodeSegment, "xms int 2Fh", [this](Regs& r) { int2f(r); });
  }
  previous_int2f_ = m_.vector(0x2F);
  m_.set_vector(0x2F, int2f_);
}

std::uint32_t Xms::free_kib() const {
  std::uint32_t used = 0;
  for (const auto& [handle, bytes] : blocks_) used += std::uint32_t(bytes.size() / 1024);
  return total_kib_ - used;
}

const std::vector<std::uint8_t>* Xms::block(std::uint16_t handle) const {
  auto it = blocks_.find(handle);
  return it == blocks_.end() ? nullptr : &it->second;
}

void Xms::int2f(Regs& r) {
  if (r.ax == 0x4300) {
    r.set_al(0x80);
  } else if (r.ax == 0x4310) {
    r.es = entry_.segment;
    r.bx = entry_.offset;
  } else {
    m_.call_handler(previous_int2f_, r);
  }
}

void Xms::entry(Regs& r) {
  m_.spend(kCallTicks);
  auto refuse = [&r](std::uint8_t code) {
    r.ax = 0;
    r.set_bl(code);
  };
  switch (r.ah()) {
    case 0x00:
      r.ax = 0x0300;
      r.bx = 0x0100;
      r.dx = 0;
      break;
    case 0x08:
      r.ax = std::uint16_t(std::min<std::uint32_t>(free_kib(), 0xFFFF));
      r.dx = r.ax;
      if (r.ax == 0) r.set_bl(xms::kOutOfMemory);
      break;
    case 0x09: {
      if (r.dx > free_kib()) return refuse(xms::kOutOfMemory);
      if (blocks_.size() >= std::size_t(xms::kHandleCount)) return refuse(xms::kOutOfHandles);
      std::uint16_t handle = 1;
      while (blocks_.contains(handle)) ++handle;
      blocks_[handle].assign(std::size_t(r.dx) * 1024, 0);
      r.ax = 1;
      r.dx = handle;
      break;
    }
    case 0x0A:
      if (!blocks_.erase(r.dx)) return refuse(xms::kInvalidHandle);
      r.ax = 1;
      break;
    case 0x0B: move(r); break;
    default: refuse(xms::kNotImplemented); break;
  }
}

std::uint8_t Xms::locate(std::uint16_t handle, std::uint32_t offset, std::uint32_t length, bool source, Side& side) {
  std::uint8_t bad_handle = source ? xms::kInvalidSourceHandle : xms::kInvalidDestHandle;
  std::uint8_t bad_offset = source ? xms::kInvalidSourceOffset : xms::kInvalidDestOffset;
  std::uint64_t limit;
  if (handle == 0) {
    side.address = (std::uint32_t(offset >> 16) << 4) + (offset & 0xFFFF);  // no 1 MiB wrap: A20 is on
    limit = kRealModeEnd;
  } else {
    auto it = blocks_.find(handle);
    if (it == blocks_.end()) return bad_handle;
    side.block = &it->second;
    side.address = offset;
    limit = it->second.size();
  }
  if (side.address > limit || (length > 0 && side.address == limit)) return bad_offset;
  if (std::uint64_t(side.address) + length > limit) return xms::kInvalidLength;
  return 0;
}

void Xms::move(Regs& r) {
  const Memory& mem = m_.memory();
  FarPtr p(r.ds, r.si);
  std::uint32_t length = mem.read32(p);
  std::uint16_t src_handle = mem.read16(p + 4);
  std::uint32_t src_offset = mem.read32(p + 6);
  std::uint16_t dst_handle = mem.read16(p + 0x0A);
  std::uint32_t dst_offset = mem.read32(p + 0x0C);
  auto refuse = [&r](std::uint8_t code) {
    r.ax = 0;
    r.set_bl(code);
  };
  if (length & 1) return refuse(xms::kInvalidLength);
  Side src, dst;
  if (std::uint8_t e = locate(src_handle, src_offset, length, true, src)) return refuse(e);
  if (std::uint8_t e = locate(dst_handle, dst_offset, length, false, dst)) return refuse(e);

  // Through a copy, so overlapping spans move as if all bytes were read first.
  std::vector<std::uint8_t> bytes(length);
  if (src.block) std::copy_n(src.block->begin() + src.address, length, bytes.begin());
  else m_.memory().read_block(src.address, bytes.data(), length);
  if (dst.block) std::copy(bytes.begin(), bytes.end(), dst.block->begin() + dst.address);
  else m_.memory().write_block(dst.address, bytes.data(), length);
  r.ax = 1;

  bool interrupts_were_on = m_.interrupts_enabled();
  m_.sti();
  m_.run_until(m_.now() + Ticks(std::uint64_t(length) * std::uint64_t(kTicksPerSecond) / kMoveBytesPerSecond));
  if (!interrupts_were_on) m_.cli();
}

}  // namespace kova
