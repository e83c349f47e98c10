#pragma once
// Native routines at far addresses. Interrupt vectors and far hooks in guest
// memory hold ordinary segment:offset values; when the CPU transfers control
// to one, the code map finds the native routine that lives there. A transfer
// to an address with no routine is a guest fault.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>

#include "pc/machine/regs.h"
#include "pc/memory/far_ptr.h"

namespace kova {

using NativeRoutine = std::function<void(Regs&)>;

class CodeMap {
 public:
  // Places a routine at a fixed address (replacing what was there).
  void place(FarPtr where, std::string name, NativeRoutine routine);
  // Places a routine at the next free offset of a code segment (offsets step by 16).
  FarPtr add(std::uint16_t segment, std::string name, NativeRoutine routine);
  void remove(FarPtr where);

  struct Entry {
    std::string name;
    NativeRoutine routine;
  };
  const Entry* find(FarPtr where) const;
  // Name of the routine at an address, or "" when there is none.
  std::string name_at(FarPtr where) const;

 private:
  // By linear address, hashed: every interrupt and far call looks one up.
  std::unordered_map<std::uint32_t, Entry> entries_;
  std::map<std::uint16_t, std::uint16_t> next_offset_;  // per code segment
};

}  // namespace kova
