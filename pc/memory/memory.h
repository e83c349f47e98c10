#pragma once
// The 1 MiB real-mode address space.
//
//   00000-9FFFF  conventional RAM (interrupt vector table, BIOS data area,
//                DOS, the program, its far heap)
//   A0000-AFFFF  the VGA graphics window, handed to the VGA when one is attached
//   B0000-BFFFF  text-mode video RAM (plain RAM here)
//   C0000-FFFFF  ROM and native code segments: readable, guest writes ignored
//
// Every access is bounds-safe by construction: addresses are 20-bit and wrap.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/memory/far_ptr.h"

namespace kova {

inline constexpr std::uint32_t kAddressSpace = 0x100000;
inline constexpr std::uint32_t kConventionalEnd = 0xA0000;
inline constexpr std::uint32_t kVgaWindow = 0xA0000;
inline constexpr std::uint32_t kVgaWindowEnd = 0xB0000;
inline constexpr std::uint32_t kRomStart = 0xC0000;

// One watched range of guest memory: `hit` is told, before the bytes change,
// of every CPU write that touches it (a DMA controller learns this way, at the
// exact virtual time, that a program refreshed the buffer its channel cycles
// over). Writes by a bus master (`bus_write8`, `bus_master_span`) are not told.
struct WriteWatch {
  std::uint32_t first = 0;
  std::uint32_t count = 0;  // 0: nothing is watched
  void (*hit)(void* context, std::uint32_t linear, std::size_t n) = nullptr;
  void* context = nullptr;
};

// How the VGA sees CPU accesses to its 64 KiB window.
struct VgaWindowHandler {
  std::uint8_t (*read)(void* context, std::uint16_t offset) = nullptr;
  void (*write)(void* context, std::uint16_t offset, std::uint8_t value) = nullptr;
  void* context = nullptr;
  // Set while CPU writes are plain map-masked byte writes (unchained, write
  // mode 0 without set/reset, rotation, logical function or bit mask): the
  // memory then does them itself, without a call per byte, on the VGA's
  // cells (one per address, plane k in bits 8k..8k+7) through the map mask
  // spread to bytes.
  std::uint32_t* direct_cells = nullptr;
  const std::uint32_t* direct_planes = nullptr;
};

class Memory {
 public:
  Memory();

  static constexpr std::uint32_t wrap(std::uint32_t linear) { return linear & 0xFFFFF; }

  std::uint8_t read8(std::uint32_t linear) const {
    linear = wrap(linear);
    if (linear - kVgaWindow < 0x10000 && vga_.read) return vga_.read(vga_.context, std::uint16_t(linear));
    return bytes_[linear];
  }
  void write8(std::uint32_t linear, std::uint8_t value) {
    linear = wrap(linear);
    if (linear - watch_.first < watch_.count) watch_.hit(watch_.context, linear, 1);
    store8(linear, value);
  }
  // A write by a bus master other than the CPU (the DMA controller): the
  // write watch is not told.
  void bus_write8(std::uint32_t linear, std::uint8_t value) { store8(wrap(linear), value); }
  std::uint16_t read16(std::uint32_t linear) const {
    return std::uint16_t(read8(linear) | (read8(linear + 1) << 8));
  }
  void write16(std::uint32_t linear, std::uint16_t value) {
    write8(linear, std::uint8_t(value));
    write8(linear + 1, std::uint8_t(value >> 8));
  }
  std::uint32_t read32(std::uint32_t linear) const {
    return read16(linear) | (std::uint32_t(read16(linear + 2)) << 16);
  }
  void write32(std::uint32_t linear, std::uint32_t value) {
    write16(linear, std::uint16_t(value));
    write16(linear + 2, std::uint16_t(value >> 16));
  }

  // Segment:offset forms. The offset wraps within the segment for multi-byte
  // values, as the 8086 does.
  std::uint8_t read8(FarPtr p) const { return read8(p.linear()); }
  void write8(FarPtr p, std::uint8_t v) { write8(p.linear(), v); }
  std::uint16_t read16(FarPtr p) const { return std::uint16_t(read8(p) | (read8(p + 1) << 8)); }
  void write16(FarPtr p, std::uint16_t v) {
    write8(p, std::uint8_t(v));
    write8(p + 1, std::uint8_t(v >> 8));
  }
  std::uint32_t read32(FarPtr p) const { return read16(p) | (std::uint32_t(read16(p + 2)) << 16); }
  void write32(FarPtr p, std::uint32_t v) {
    write16(p, std::uint16_t(v));
    write16(p + 2, std::uint16_t(v >> 16));
  }
  FarPtr read_far(FarPtr p) const { return FarPtr(read16(p + 2), read16(p)); }
  void write_far(FarPtr p, FarPtr v) {
    write16(p, v.offset);
    write16(p + 2, v.segment);
  }

  // Block copies between guest and host, byte by byte through the map.
  void read_block(std::uint32_t linear, void* dst, std::size_t n) const;
  void write_block(std::uint32_t linear, const void* src, std::size_t n);
  void fill(std::uint32_t linear, std::uint8_t value, std::size_t n);
  // A transparent copy, the inner loop of a sprite routine: src[0],
  // src[stride], ... (`count` bytes) to consecutive offsets of dst's segment
  // from dst.offset on (wrapping within the segment), each as write8 would
  // write it, except that a 0 leaves its byte as it was.
  void write_nonzero(FarPtr dst, const std::uint8_t* src, std::size_t count, std::size_t stride);
  // What a row drawn pixel by pixel in an unchained mode leaves in the VGA
  // window when the map mask steps on one plane with each pixel: pixel i in
  // plane (lane + i) mod 4 at offset + (lane + i) / 4 (wrapping within the
  // window), written at once. write_planar_nonzero leaves a 0 transparent;
  // write_planar_bits writes `value` for each set bit i of `pixels`. Only
  // while planar_direct(): the VGA takes plain map-masked writes and no
  // write watch covers the window. The map mask is left as it was.
  bool planar_direct() const {
    return vga_.direct_cells && std::endian::native == std::endian::little &&
           !(watch_.first < kVgaWindowEnd && kVgaWindow < watch_.first + watch_.count);
  }
  void write_planar_nonzero(std::uint16_t offset, unsigned lane, const std::uint8_t* src, std::size_t count);
  void write_planar_bits(std::uint16_t offset, unsigned lane, std::uint64_t pixels, std::uint8_t value);
  // A null-terminated guest string, at most `max` characters.
  std::string read_string(FarPtr p, std::size_t max = 255) const;
  void write_string(FarPtr p, const std::string& s);  // with its terminator

  // Direct view of plain RAM for hot loops: non-null only when the whole
  // range lies in conventional RAM without wrapping. The writable view counts
  // as a CPU write of the whole range at this moment (the write watch is told),
  // so write through it at once, before the platform is touched again.
  std::uint8_t* ram_span(std::uint32_t linear, std::size_t n) {
    if (!in_ram(linear, n)) return nullptr;
    if (linear < watch_.first + watch_.count && watch_.first < linear + n) watch_.hit(watch_.context, linear, n);
    return &bytes_[linear];
  }
  const std::uint8_t* ram_span(std::uint32_t linear, std::size_t n) const {
    return in_ram(linear, n) ? &bytes_[linear] : nullptr;
  }
  // The writable view for a bus master: the write watch is not told.
  std::uint8_t* bus_master_span(std::uint32_t linear, std::size_t n) {
    return in_ram(linear, n) ? &bytes_[linear] : nullptr;
  }

  // Platform set-up: write ROM contents (BIOS tables, code stubs).
  void poke_rom(std::uint32_t linear, std::uint8_t value) { bytes_[wrap(linear)] = value; }
  void attach_vga(const VgaWindowHandler& handler) { vga_ = handler; }
  // One watch at a time; a later one replaces it (count 0 removes it).
  void set_write_watch(const WriteWatch& watch) { watch_ = watch; }
  const WriteWatch& write_watch() const { return watch_; }

 private:
  static constexpr bool in_ram(std::uint32_t linear, std::size_t n) {
    return linear < kConventionalEnd && n <= kConventionalEnd - linear;
  }
  void store8(std::uint32_t linear, std::uint8_t value) {
    if (linear < kVgaWindow || (linear >= kVgaWindowEnd && linear < kRomStart)) {
      bytes_[linear] = value;
    } else if (linear < kVgaWindowEnd) {
      if (vga_.direct_cells) {
        std::uint32_t& cell = vga_.direct_cells[linear & 0xFFFF];
        const std::uint32_t planes = *vga_.direct_planes;
        cell = (cell & ~planes) | ((value * 0x01010101u) & planes);
      } else if (vga_.write) {
        vga_.write(vga_.context, std::uint16_t(linear), value);
      } else {
        bytes_[linear] = value;
      }
    }
    // ROM: guest writes are ignored, as on the real bus.
  }

  std::array<std::uint8_t, kAddressSpace> bytes_{};
  VgaWindowHandler vga_{};
  WriteWatch watch_{};
};

}  // namespace kova
