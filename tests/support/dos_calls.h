#pragma once
// int 21h file calls from a test, with names and data in scratch guest
// memory (segments the programs under test do not use).
#include <cstdint>
#include <string>
#include <vector>

#include "pc/machine/machine.h"

namespace kova::test {

inline constexpr std::uint16_t kNameSegment = 0x9000;
inline constexpr std::uint16_t kDataSegment = 0x9100;

class DosCalls {
 public:
  explicit DosCalls(Machine& m) : m_(m) {}

  Regs call(Regs r) {
    m_.int86(0x21, r);
    return r;
  }
  Regs with_name(std::uint16_t ax, const std::string& name) {
    m_.memory().write_string(FarPtr(kNameSegment, 0), name);
    Regs r;
    r.ax = ax;
    r.ds = kNameSegment;
    r.dx = 0;
    return r;
  }
  Regs open(const std::string& name, std::uint8_t access = 0) {
    return call(with_name(std::uint16_t(0x3D00 | access), name));
  }
  Regs create(const std::string& name, std::uint16_t attributes = 0) {
    Regs r = with_name(0x3C00, name);
    r.cx = attributes;
    return call(r);
  }
  Regs close(std::uint16_t handle) {
    Regs r;
    r.ax = 0x3E00;
    r.bx = handle;
    return call(r);
  }
  // Reads into kDataSegment:0000.
  Regs read(std::uint16_t handle, std::uint16_t count) {
    Regs r;
    r.ax = 0x3F00;
    r.bx = handle;
    r.cx = count;
    r.ds = kDataSegment;
    return call(r);
  }
  std::vector<std::uint8_t> data(std::size_t n) const {
    std::vector<std::uint8_t> v(n);
    m_.memory().read_block(FarPtr(kDataSegment, 0).linear(), v.data(), n);
    return v;
  }
  Regs write(std::uint16_t handle, const std::vector<std::uint8_t>& bytes) {
    m_.memory().write_block(FarPtr(kDataSegment, 0).linear(), bytes.data(), bytes.size());
    Regs r;
    r.ax = 0x4000;
    r.bx = handle;
    r.cx = std::uint16_t(bytes.size());
    r.ds = kDataSegment;
    return call(r);
  }
  Regs seek(std::uint16_t handle, std::uint8_t origin, std::int32_t distance) {
    Regs r;
    r.ax = std::uint16_t(0x4200 | origin);
    r.bx = handle;
    r.cx = std::uint16_t(std::uint32_t(distance) >> 16);
    r.dx = std::uint16_t(distance);
    return call(r);
  }

 private:
  Machine& m_;
};

inline std::uint32_t dx_ax(const Regs& r) { return (std::uint32_t(r.dx) << 16) | r.ax; }

}  // namespace kova::test
