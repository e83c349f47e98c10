#pragma once
// A virtual PC over a fresh DOS folder with the program's driver started,
// for tests that call the library and the driver directly.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>

#include "driver/frame/driver.h"
#include "kvlib/kvlib.h"
#include "pc/pc.h"
#include "support/temp_folder.h"

namespace kova::test {

class DriverFixture : public ::testing::Test {
 protected:
  explicit DriverFixture(PcConfig config = {})
      : pc(with_folder(std::move(config), dir), &console), scope(pc.runtime()), d(kv_linked_driver()) {
    kv_driver_start();
  }
  ~DriverFixture() override = default;

  Machine& m() { return pc.machine(); }
  Memory& mem() { return pc.machine().memory(); }
  // A writable null-terminated string in scratch guest memory.
  FarPtr put(const std::string& s) {
    FarPtr p(kScratchSegment, next_);
    mem().write_string(p, s);
    next_ = std::uint16_t(next_ + s.size() + 16);
    return p;
  }
  // A counted string (length byte first) in scratch guest memory.
  FarPtr put_counted(const std::string& s) {
    FarPtr p(kScratchSegment, next_);
    mem().write8(p, std::uint8_t(s.size()));
    for (std::size_t i = 0; i < s.size(); ++i) mem().write8(p + std::uint16_t(1 + i), std::uint8_t(s[i]));
    next_ = std::uint16_t(next_ + s.size() + 16);
    return p;
  }
  std::vector<std::uint8_t> bytes_at(FarPtr p, std::size_t n) {
    std::vector<std::uint8_t> v(n);
    mem().read_block(p.linear(), v.data(), n);
    return v;
  }
  static constexpr std::uint16_t kScratchSegment = 0x9000;

  TempFolder dir;
  std::ostringstream console;
  Pc pc;
  rtl::ProgramScope scope;
  driver::Driver& d;

 private:
  static PcConfig with_folder(PcConfig c, const TempFolder& folder) {
    c.dos_folder = folder.str();
    return c;
  }
  std::uint16_t next_ = 0;
};

}  // namespace kova::test
