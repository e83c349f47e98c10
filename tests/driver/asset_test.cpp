// Asset input through the driver's services: DOS files, resource-file
// entries and memory blocks, observed in guest memory and the DOS folder.
#include <gtest/gtest.h>

#include "support/driver_fixture.h"
#include "tools/resource_file.h"

namespace kova {
namespace {

class AssetInput : public test::DriverFixture {
 protected:
  // GAME.RES with DING.WAV (60 bytes) and TADA.WAV (25 bytes).
  void write_game_res() {
    dir.write("GAME.RES", tools::build_resource(
                              {{"TADA.WAV", test::pattern_bytes(25, 1)}, {"DING.WAV", test::pattern_bytes(60, 2)}}));
  }
  driver::AssetInput& assets() { return d.assets(); }
  std::uint16_t last_error() { return kv_gate(3, 0, 0, 0, 0); }
  // Service 26 into `buf` with n; the bytes of buf afterwards.
  std::vector<std::uint8_t> line(FarPtr buf, int n, std::size_t show) {
    mem().fill(buf.linear(), 0xCC, 300);
    kv_asset_line(buf, n);
    return bytes_at(buf, show);
  }
  using Bytes = std::vector<std::uint8_t>;
};

TEST_F(AssetInput, ResourceLookupUpperCasesTheCallersName) {
  write_game_res();
  const std::string dos_file = "a DOS file of the same name is not read";
  dir.write("ding.wav", dos_file);
  EXPECT_EQ(kv_resource_open("GAME.RES"), 2);
  FarPtr name = put("ding.wav");
  EXPECT_EQ(kv_asset_open(name), 60);
  EXPECT_EQ(mem().read_string(name), "DING.WAV");  // the caller's own string
  FarPtr buf(0x9100, 0);
  EXPECT_EQ(kv_asset_read(buf, 100), 60u);  // never into the next entry
  EXPECT_EQ(bytes_at(buf, 60), test::pattern_bytes(60, 2));
  EXPECT_EQ(kv_asset_read(buf, 100), 0u);

  EXPECT_EQ(kv_asset_open("TADA.WAV"), 25);
  EXPECT_EQ(kv_asset_read(buf, 10), 10u);
  EXPECT_EQ(kv_asset_read(buf + 10, 100), 15u);
  EXPECT_EQ(bytes_at(buf, 25), test::pattern_bytes(25, 1));

  EXPECT_EQ(kv_asset_open("CHORD.WAV"), -1);  // not in the directory
  EXPECT_EQ(last_error(), 0);                 // which is not a DOS error
  kv_gate(25, 0, 0, 0, 0);                    // forget the resource file
  EXPECT_EQ(d.assets().file_handle, driver::kNoFile);
  EXPECT_EQ(kv_asset_open("DING.WAV"), std::int32_t(dos_file.size()));  // now the DOS file
}

TEST_F(AssetInput, ResourceFilesThatHoldNothing) {
  dir.write("EMPTY.RES", std::vector<std::uint8_t>{0, 0});
  EXPECT_EQ(kv_resource_open("EMPTY.RES"), 0);
  EXPECT_EQ(kv_asset_open("ANY.WAV"), -1);

  // A file shorter than its count word holds no entries either.
  dir.write("SHORT.RES", std::vector<std::uint8_t>{});
  write_game_res();
  EXPECT_EQ(kv_resource_open("GAME.RES"), 2);
  EXPECT_EQ(kv_resource_open("SHORT.RES"), 0);
  EXPECT_EQ(kv_asset_open("DING.WAV"), -1);

  // A directory entry whose name fills all 13 bytes never matches.
  auto res = tools::build_resource({{"X", test::pattern_bytes(5)}});
  const char* full = "ABCDEFGHIJKLM";
  std::copy(full, full + 13, res.begin() + 2 + 12);
  dir.write("BAD.RES", res);
  EXPECT_EQ(kv_resource_open("BAD.RES"), 1);
  EXPECT_EQ(kv_asset_open(put("ABCDEFGHIJKLM")), -1);
  EXPECT_EQ(kv_asset_open(put("ABCDEFGHIJKL")), -1);
}

TEST_F(AssetInput, EmptyFileOpensAndReadsNothing) {
  dir.write("EMPTY.TXT", std::vector<std::uint8_t>{});
  EXPECT_EQ(kv_asset_open("EMPTY.TXT"), 0);
  for (int i = 0; i < 2; ++i) {
    driver::AssetInput::Read r = assets().asset_read(FarPtr(0x9100, 0), 100);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, 0);
  }
}

TEST_F(AssetInput, MemoryBlockReadFourAtATime) {
  FarPtr block = put("0123456789");
  kv_gate(23, 0, 10, block.segment, block.offset);
  EXPECT_EQ(kv_result_ax, 10);
  EXPECT_EQ(kv_result_dx, block.segment);  // DX comes back as it went
  FarPtr buf(0x9100, 0);
  std::vector<unsigned> counts;
  for (int i = 0; i < 4; ++i) {
    Regs r;
    r.es = buf.segment;
    r.di = std::uint16_t(buf.offset + 4 * i);
    r.bx = 4;
    assets().asset_read(r);
    EXPECT_FALSE(r.carry());  // a memory block ends without carry
    counts.push_back(r.ax);
  }
  EXPECT_EQ(counts, (std::vector<unsigned>{4, 4, 2, 0}));
  EXPECT_EQ(mem().read_string(buf, 10), "0123456789");
}

TEST_F(AssetInput, LineReadsInBothNameModes) {
  dir.write("LINES.TXT", "AB\nCDEFGH");
  FarPtr buf(0x9100, 0);
  ASSERT_EQ(kv_asset_open("LINES.TXT"), 9);
  EXPECT_EQ(line(buf, 5, 4), (Bytes{'A', 'B', 0x0A, 0}));
  EXPECT_EQ(line(buf, 5, 6), (Bytes{'C', 'D', 'E', 'F', 'G', 0}));
  EXPECT_EQ(line(buf, 5, 3), (Bytes{'H', 0, 0xCC}));
  EXPECT_EQ(line(buf, 5, 2), (Bytes{0, 0xCC}));
  EXPECT_TRUE(kv_asset_line(buf, 5).is_null());
  ASSERT_EQ(kv_asset_open("LINES.TXT"), 9);
  EXPECT_EQ(line(buf, 0, 2), (Bytes{0, 0xCC}));  // n = 0 stores just the terminator

  kv_gate(38, 0, 0, 0, 0);  // counted strings from now on, names included
  Regs open;
  FarPtr counted = put_counted("lines.txt");
  open.ax = 0x1700;
  open.dx = counted.segment;
  open.di = counted.offset;
  rtl::int86(0x63, open);
  ASSERT_EQ(open.ax, 9);
  EXPECT_EQ(line(buf, 5, 5), (Bytes{3, 'A', 'B', 0x0A, 0}));
  EXPECT_EQ(line(buf, 5, 7), (Bytes{5, 'C', 'D', 'E', 'F', 'G', 0}));
  EXPECT_EQ(line(buf, 5, 3), (Bytes{1, 'H', 0}));
  EXPECT_EQ(line(buf, 5, 1), (Bytes{0}));
  Regs ax_kept;
  ax_kept.ax = 0x1A05;
  ax_kept.dx = buf.segment;
  ax_kept.di = buf.offset;
  rtl::int86(0x63, ax_kept);
  EXPECT_EQ(ax_kept.ax, 0x1A05);  // AX comes back as it went in
}

TEST_F(AssetInput, CountedNamesLongerThanTheBufferFail) {
  kv_gate(38, 0, 0, 0, 0);
  // Fifty characters fit; DOS cuts the name to ABCDEFGH.TXT.
  dir.write("ABCDEFGH.TXT", "fits");
  std::string fifty = "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRST.TXT";
  ASSERT_EQ(fifty.size(), 50u);
  FarPtr ok = put_counted(fifty);
  EXPECT_EQ(kv_asset_open(ok), 4);

  FarPtr after = d.assets().name_buffer + driver::kNameBufferBytes;
  auto beyond = bytes_at(after, 32);
  FarPtr too_long = put_counted(fifty + "X");
  EXPECT_EQ(kv_asset_open(too_long), -1);
  EXPECT_EQ(kv_result_dx, 0xFFFF);
  EXPECT_EQ(kv_result_ax, 0xFFFF);
  EXPECT_EQ(bytes_at(after, 32), beyond);  // nothing written past name_buffer
  EXPECT_EQ(kv_resource_open(too_long), 3);
  EXPECT_EQ(last_error(), 3);
}

TEST_F(AssetInput, LastErrorAfterAFailedOpen) {
  EXPECT_EQ(kv_asset_open("MISSING.WAV"), -1);
  EXPECT_EQ(last_error(), 2);
  EXPECT_EQ(last_error(), 0);
  EXPECT_EQ(kv_resource_open("MISSING.RES"), 2);
  EXPECT_EQ(last_error(), 2);
}

TEST_F(AssetInput, NamesCannotLeaveTheDosFolder) {
  std::filesystem::create_directory(dir.path() / "SUB");
  dir.write("SUB/X.WAV", "x");
  for (const char* name : {"..\\X.WAV", "SUB\\X.WAV", "C:\\X.WAV", "/etc/passwd"}) {
    EXPECT_EQ(kv_asset_open(name), -1) << name;
    EXPECT_EQ(last_error(), 3) << name;
    EXPECT_EQ(kv_resource_open(name), 3) << name;
  }
}

TEST_F(AssetInput, OpeningAFileClosesThePreviousOne) {
  dir.write("A.TXT", "aaaa");
  dir.write("B.TXT", "bb");
  EXPECT_EQ(kv_asset_open("A.TXT"), 4);
  EXPECT_EQ(kv_asset_open("B.TXT"), 2);
  EXPECT_EQ(pc.dos().handles_in_use(), 6);
  kv_driver_shutdown();  // closes the open asset
  EXPECT_EQ(pc.dos().handles_in_use(), 5);
}

}  // namespace
}  // namespace kova
