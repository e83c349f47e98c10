#pragma once
/// @file
/// A real-mode far pointer: segment and offset, packed as one 32-bit value
/// with the segment in the high word.
#include <cstdint>

namespace kova {

/// A guest address, segment:offset, as the kv_ and mx_ functions take them.
/// The null pointer (0:0) is what the loaders return on failure.
struct FarPtr {
  std::uint16_t segment = 0;  ///< the paragraph (16-byte unit) the address counts from
  std::uint16_t offset = 0;   ///< bytes from the segment's start

  /// The null pointer.
  constexpr FarPtr() = default;
  /// segment:offset.
  constexpr FarPtr(std::uint16_t seg, std::uint16_t off) : segment(seg), offset(off) {}
  /// The pointer packed in `v`, segment in the high word.
  static constexpr FarPtr from_u32(std::uint32_t v) {
    return FarPtr(std::uint16_t(v >> 16), std::uint16_t(v & 0xFFFF));
  }
  /// The pointer packed in 32 bits, segment in the high word.
  constexpr std::uint32_t to_u32() const { return (std::uint32_t(segment) << 16) | offset; }
  /// 20-bit physical address, wrapping at 1 MiB like an 8086.
  constexpr std::uint32_t linear() const { return ((std::uint32_t(segment) << 4) + offset) & 0xFFFFF; }
  /// Whether it is 0:0.
  constexpr bool is_null() const { return segment == 0 && offset == 0; }
  /// `n` bytes further in the same segment (the offset wraps at 64 KiB).
  constexpr FarPtr operator+(std::uint16_t n) const { return FarPtr(segment, std::uint16_t(offset + n)); }
  /// Same segment and offset (not the same physical address).
  constexpr bool operator==(const FarPtr&) const = default;
};

}  // namespace kova
