#pragma once
// The DOS file calls the driver makes (int 21h), one function each. A name
// or buffer is a far pointer into guest memory (passed to DOS as DS:DX).
// The result is what DOS left: carry set means failure, AX then holding the
// DOS error code.
#include <cstdint>

#include "pc/memory/far_ptr.h"

namespace kova {
class Machine;
}

namespace kova::driver {

struct DosResult {
  bool carry = false;
  std::uint16_t ax = 0;
  std::uint16_t dx = 0;
  // DX:AX, the position a seek answers.
  std::uint32_t dx_ax() const { return (std::uint32_t(dx) << 16) | ax; }
};

// Seek origins of function 42h.
inline constexpr std::uint8_t kSeekStart = 0;
inline constexpr std::uint8_t kSeekCurrent = 1;
inline constexpr std::uint8_t kSeekEnd = 2;

DosResult dos_open_read(Machine& m, FarPtr name);  // AX = handle
DosResult dos_create(Machine& m, FarPtr name);     // attribute 0; AX = handle
DosResult dos_close(Machine& m, std::uint16_t handle);
DosResult dos_read(Machine& m, std::uint16_t handle, FarPtr dst, std::uint16_t count);   // AX = bytes
DosResult dos_write(Machine& m, std::uint16_t handle, FarPtr src, std::uint16_t count);  // AX = bytes
DosResult dos_seek(Machine& m, std::uint16_t handle, std::uint8_t origin, std::int32_t distance);

}  // namespace kova::driver
