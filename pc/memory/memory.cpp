#include "pc/memory/memory.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "pc/machine/processor.h"

namespace kova {

Memory::Memory() { bytes_.fill(0); }

void Memory::read_block(std::uint32_t linear, void* dst, std::size_t n) const {
  auto* out = static_cast<std::uint8_t*>(dst);
  if (const std::uint8_t* span = ram_span(linear, n)) {
    for (std::size_t i = 0; i < n; ++i) out[i] = span[i];
    return;
  }
  for (std::size_t i = 0; i < n; ++i) out[i] = read8(std::uint32_t(linear + i));
}

void Memory::write_block(std::uint32_t linear, const void* src, std::size_t n) {
  const auto* in = static_cast<const std::uint8_t*>(src);
  if (std::uint8_t* span = ram_span(linear, n)) {
    for (std::size_t i = 0; i < n; ++i) span[i] = in[i];
    return;
  }
  for (std::size_t i = 0; i < n; ++i) write8(std::uint32_t(linear + i), in[i]);
}

void Memory::fill(std::uint32_t linear, std::uint8_t value, std::size_t n) {
  if (std::uint8_t* span = ram_span(linear, n)) {
    for (std::size_t i = 0; i < n; ++i) span[i] = value;
    return;
  }
  // Plain map-masked writes within the VGA window (a filled rectangle's
  // middle bytes) go straight to the cells, unless the write watch would
  // have to be told of them one by one.
  const bool watched = linear < watch_.first + watch_.count && watch_.first < linear + n;
  if (vga_.direct_cells && linear >= kVgaWindow && linear <= kVgaWindowEnd && n <= kVgaWindowEnd - linear &&
      !watched) {
    std::uint32_t* cells = vga_.direct_cells + (linear - kVgaWindow);
    const std::uint32_t planes = *vga_.direct_planes;
    const std::uint32_t bytes = (value * 0x01010101u) & planes;
    for (std::size_t i = 0; i < n; ++i) cells[i] = (cells[i] & ~planes) | bytes;
    return;
  }
  for (std::size_t i = 0; i < n; ++i) write8(std::uint32_t(linear + i), value);
}

namespace {

// Eight and four cells in the compilers' portable vector types, which each
// compiled form maps onto its registers.
using Cells8 = std::uint32_t __attribute__((vector_size(32)));
using Cells4 = std::uint32_t __attribute__((vector_size(16)));

// One group of pixels of one plane: the source bytes at byte kSourceByte
// of as many 32-bit words (the other bytes anything), the plane's bytes at
// byte kLane of the cells. A cell keeps every other plane's byte, and its
// plane's byte under a transparent pixel; elsewhere the pixel goes in.
template <int kLane, class Cells, int kSourceByte = 0>
[[gnu::always_inline]] inline void plane_group(std::uint8_t* cells, const std::uint8_t* src) {
  Cells pixels, old;
  std::memcpy(&pixels, src, sizeof pixels);
  std::memcpy(&old, cells, sizeof old);
  const Cells ink = ((pixels >> (8 * kSourceByte)) & 0xFFu) << (8 * kLane);
  const Cells keep = Cells(ink == 0) | ~(0xFFu << (8 * kLane));
  const Cells result = (old & keep) | ink;
  std::memcpy(cells, &result, sizeof result);
}

// `run` pixels of one plane, src[0], src[stride], ... into byte kLane of
// consecutive cells. With the stride of a sprite's plane pass (4): whole
// groups while their load stays within the row (the last pixel needed is
// src[4 * (run - 1)]), then the last four pixels as one more group that
// overlaps the ones before, its words loaded 3 bytes early so that each
// pixel is their top byte (a cell given the same pixel again stays as it is).
template <int kLane>
[[gnu::always_inline]] inline void plane_run(std::uint8_t* cell_bytes, const std::uint8_t* src, std::size_t run,
                                             std::size_t stride) {
  if (stride == 4 && run > 4) {
    for (std::size_t i = 0; i + 8 < run; i += 8) plane_group<kLane, Cells8>(cell_bytes + i * 4, src + i * 4);
    if (run % 8 > 4 || run % 8 == 0) {
      const std::size_t i = (run - 1) / 8 * 8;  // a group of four after the groups of eight
      plane_group<kLane, Cells4>(cell_bytes + i * 4, src + i * 4);
    }
    const std::size_t last = run - 4;
    plane_group<kLane, Cells4, 3>(cell_bytes + last * 4, src + last * 4 - 3);
    return;
  }
  for (std::size_t i = 0; i < run; ++i) {
    const std::uint8_t v = src[i * stride];
    std::uint8_t& out = cell_bytes[i * 4 + kLane];
    out = v ? v : out;
  }
}

// plane_run compiled for every processor, and for those with AVX2.
template <int kLane>
void plane_run_portable(std::uint8_t* cells, const std::uint8_t* src, std::size_t run, std::size_t stride) {
  plane_run<kLane>(cells, src, run, stride);
}
#if KOVA_AVX2_FORMS
template <int kLane>
[[KOVA_TARGET_AVX2]] void plane_run_avx2(std::uint8_t* cells, const std::uint8_t* src, std::size_t run,
                                         std::size_t stride) {
  plane_run<kLane>(cells, src, run, stride);
}
#endif

// One plane's pass of a transparent copy (a sprite routine's inner loop with
// the map mask on a single plane): src[0], src[stride], ... into byte `lane`
// of consecutive cells from `offset` on, wrapping within the 64 KiB window.
void write_plane_nonzero(int lane, std::uint32_t* cells, std::size_t offset, const std::uint8_t* src,
                         std::size_t count, std::size_t stride) {
  using Pass = void (*)(std::uint8_t*, const std::uint8_t*, std::size_t, std::size_t);
  static const Pass portable[4] = {plane_run_portable<0>, plane_run_portable<1>, plane_run_portable<2>,
                                   plane_run_portable<3>};
#if KOVA_AVX2_FORMS
  static const Pass avx2[4] = {plane_run_avx2<0>, plane_run_avx2<1>, plane_run_avx2<2>, plane_run_avx2<3>};
  static const Pass* const passes = processor_has_avx2() ? avx2 : portable;
#else
  static const Pass* const passes = portable;
#endif
  const Pass pass = passes[lane];
  while (count) {
    const std::size_t run = std::min(count, std::size_t(0x10000) - offset);
    pass(reinterpret_cast<std::uint8_t*>(cells + offset), src, run, stride);
    src += run * stride;
    count -= run;
    offset = 0;
  }
}

}  // namespace

void Memory::write_nonzero(FarPtr dst, const std::uint8_t* src, std::size_t count, std::size_t stride) {
  if (vga_.direct_cells && dst.segment == kVgaWindow >> 4) {
    std::uint32_t* cells = vga_.direct_cells;
    const std::uint32_t planes = *vga_.direct_planes;
    if constexpr (std::endian::native == std::endian::little) {
      // One plane (a sprite's pass): only its byte of each cell changes.
      if (planes != 0) {
        const int lane = std::countr_zero(planes) / 8;
        if (planes == 0xFFu << (8 * lane)) return write_plane_nonzero(lane, cells, dst.offset, src, count, stride);
      }
    }
    // Map-masked writes without a branch per byte: a 0 gets an empty mask.
    std::uint16_t offset = dst.offset;
    for (std::size_t i = 0; i < count; ++i, src += stride, ++offset) {
      const std::uint32_t v = *src;
      const std::uint32_t mask = planes & (0u - std::uint32_t(v != 0));
      std::uint32_t& cell = cells[offset];
      cell = (cell & ~mask) | ((v * 0x01010101u) & mask);
    }
    return;
  }
  for (std::size_t i = 0; i < count; ++i, src += stride)
    if (*src) write8(dst + std::uint16_t(i), *src);
}

namespace {
// The VGA window's cells as bytes: plane k of offset a is byte 4 a + k.
constexpr std::size_t kPlanarBytes = 4 * 0x10000;
std::size_t planar_byte(std::uint16_t offset, unsigned lane) {
  return (std::size_t(offset) * 4 + lane) % kPlanarBytes;
}
}  // namespace

void Memory::write_planar_nonzero(std::uint16_t offset, unsigned lane, const std::uint8_t* src, std::size_t count) {
  auto* bytes = reinterpret_cast<std::uint8_t*>(vga_.direct_cells);
  for (std::size_t at = planar_byte(offset, lane); count; at = 0) {
    const std::size_t run = std::min(count, kPlanarBytes - at);
    std::uint8_t* out = bytes + at;
    for (std::size_t i = 0; i < run; ++i) out[i] = src[i] ? src[i] : out[i];
    src += run;
    count -= run;
  }
}

void Memory::write_planar_bits(std::uint16_t offset, unsigned lane, std::uint64_t pixels, std::uint8_t value) {
  auto* bytes = reinterpret_cast<std::uint8_t*>(vga_.direct_cells);
  const std::size_t at = planar_byte(offset, lane);
  for (; pixels; pixels &= pixels - 1) bytes[(at + unsigned(std::countr_zero(pixels))) % kPlanarBytes] = value;
}

std::string Memory::read_string(FarPtr p, std::size_t max) const {
  std::string s;
  for (std::size_t i = 0; i < max; ++i) {
    std::uint8_t c = read8(p + std::uint16_t(i));
    if (c == 0) break;
    s.push_back(char(c));
  }
  return s;
}

void Memory::write_string(FarPtr p, const std::string& s) {
  for (std::size_t i = 0; i < s.size(); ++i) write8(p + std::uint16_t(i), std::uint8_t(s[i]));
  write8(p + std::uint16_t(s.size()), 0);
}

}  // namespace kova
