#pragma once
/// @file
/// The program's far heap: farmalloc and farfree over guest conventional
/// memory from segment 0x2000 to the end of conventional memory (0x9FFF).
///
/// Blocks are whole paragraphs. Each starts with a one-paragraph header in
/// guest memory:
///   +0  u16  0x484B ("KH"), marks a header
///   +2  u16  size of the block in paragraphs, header included
///   +4  u16  segment of the previous block's header (0 for the first)
///   +6  u8   1 while the block is in use, 0 when free
/// and the caller's bytes follow at the next paragraph, so every pointer the
/// heap hands out has offset 0. Allocation takes the first free block that
/// fits, splitting off the rest; freeing joins a block with free neighbours.
/// A program that writes past its block overwrites the next header, as on the
/// real heap; the heap then stops the machine with a fault instead of
/// handing out memory twice.
#include <cstdint>

#include "pc/memory/far_ptr.h"

namespace kova::rtl {

/// A block of at least `bytes` bytes, or null when no free block is that big
/// (or `bytes` is 0).
FarPtr farmalloc(std::uint32_t bytes);
/// Returns a block to the heap; null does nothing. A pointer the heap did not
/// hand out (or one freed twice) is a guest fault.
void farfree(FarPtr block);
/// Bytes in free blocks, their headers not counted.
std::uint32_t farcoreleft();

}  // namespace kova::rtl
