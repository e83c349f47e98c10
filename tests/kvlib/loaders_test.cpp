// The asset loaders: what lands in far-heap blocks, what the heap keeps,
// and what the FM services receive.
#include <gtest/gtest.h>

#include "support/driver_fixture.h"
#include "tools/resource_file.h"

namespace kova {
namespace {

// These tests write files into the fixture's directory, load them through the library and check
// both the bytes that arrive and the far heap they cost. Heap use is measured against the free
// space noted at construction. For the FM loaders a recording service stands in for the real one
// and copies the data during the call, because the loader's buffer no longer exists once it
// returns.
class Loaders : public test::DriverFixture {
 protected:
  // Runs after the base fixture is built, so whatever that took from the heap is not counted.
  Loaders() : heap_start(rtl::farcoreleft()) {}
  // Bytes the far heap gave out since the test began.
  std::uint32_t heap_used() { return heap_start - rtl::farcoreleft(); }
  // Bytes a block of n takes from the heap: whole paragraphs and a header.
  static std::uint32_t block_cost(std::uint32_t n) { return (n + 15) / 16 * 16 + 16; }

  // Replaces an FM service with a recorder of what it was handed.
  struct Seen {
    int calls = 0;
    Regs regs;
    std::vector<std::uint8_t> bytes;
    std::uint32_t heap_free = 0;
  };
  void record_service(int number, Seen& seen, std::size_t n) {
    d.set_service(number, [this, &seen, n](Regs& r) {
      ++seen.calls;
      seen.regs = r;
      // Follows ES:DI while the service is running; reading it after the loader returned would
      // look at released memory.
      seen.bytes = bytes_at(FarPtr(r.es, r.di), n);
      seen.heap_free = rtl::farcoreleft();
    });
  }
  std::uint32_t heap_start;
};

TEST_F(Loaders, LoadAssetReturnsABlockHoldingTheFile) {
  dir.write("SOUND.WAV", test::pattern_bytes(5000));
  FarPtr block = kv_load_asset("SOUND.WAV");
  ASSERT_FALSE(block.is_null());
  EXPECT_EQ(bytes_at(block, 5000), test::pattern_bytes(5000));
  // 5000 bytes round up to 313 paragraphs, 5008 bytes, and the header makes it 5024.
  EXPECT_EQ(heap_used(), block_cost(5000));
  rtl::farfree(block);
  EXPECT_EQ(heap_used(), 0u);
}

TEST_F(Loaders, LoadAssetTakesTheFirst65535BytesOfALargeFile) {
  auto big = test::pattern_bytes(70000);
  dir.write("SONG.MID", big);
  FarPtr block = kv_load_asset("SONG.MID");
  ASSERT_FALSE(block.is_null());
  // 65535 rounds up to 65536, plus 16 for the header: 65552 bytes, with the file's last 4465 bytes
  // left out.
  EXPECT_EQ(heap_used(), block_cost(65535));
  EXPECT_EQ(bytes_at(block, 65535), std::vector<std::uint8_t>(big.begin(), big.begin() + 65535));
}

TEST_F(Loaders, EmptyAndMissingFilesAllocateNothing) {
  dir.write("EMPTY.PIX", std::vector<std::uint8_t>{});
  EXPECT_TRUE(kv_load_asset("EMPTY.PIX").is_null());
  EXPECT_TRUE(kv_load_asset("MISSING.PIX").is_null());
  EXPECT_TRUE(kv_load_asset_exact("EMPTY.PIX").is_null());
  EXPECT_TRUE(kv_load_asset_exact("MISSING.PIX").is_null());
  EXPECT_EQ(heap_used(), 0u);
}

TEST_F(Loaders, AFullHeapGivesNullAndLeavesTheAssetOpen) {
  dir.write("SOUND.WAV", test::pattern_bytes(5000));
  // Leaves at most about 1000 bytes free, well short of the 5024 that the file's block needs.
  FarPtr hog = rtl::farmalloc(rtl::farcoreleft() - 1000);
  ASSERT_FALSE(hog.is_null());
  EXPECT_TRUE(kv_load_asset("SOUND.WAV").is_null());
  EXPECT_NE(d.assets().file_handle, driver::kNoFile);
  rtl::farfree(hog);
}

TEST_F(Loaders, LoadAssetExactKeepsTheSizesLow16Bits) {
  dir.write("SMALL.PIX", test::pattern_bytes(300));
  auto big = test::pattern_bytes(70000);
  dir.write("BIG.PIX", big);
  dir.write("WHOLE.PIX", test::pattern_bytes(65536));
  FarPtr small = kv_load_asset_exact("SMALL.PIX");
  EXPECT_EQ(bytes_at(small, 300), test::pattern_bytes(300));
  // The small block is still allocated, so the next measurement needs its own baseline.
  std::uint32_t before = heap_used();
  FarPtr cut = kv_load_asset_exact("BIG.PIX");
  ASSERT_FALSE(cut.is_null());
  // 70000 - 65536 = 4464, which is exactly 279 paragraphs, so the block costs 4480 bytes.
  EXPECT_EQ(heap_used() - before, block_cost(70000 - 65536));
  EXPECT_EQ(bytes_at(cut, 70000 - 65536), std::vector<std::uint8_t>(big.begin(), big.begin() + (70000 - 65536)));
  // The low 16 bits of 65536 are 0, so this file gets the same null as an empty one.
  EXPECT_TRUE(kv_load_asset_exact("WHOLE.PIX").is_null());
}

TEST_F(Loaders, LoadersReadTheResourceEntryInsteadOfTheDosFile) {
  dir.write("TADA.WAV", test::pattern_bytes(900, 9));  // the DOS file of that name
  dir.write("DEMO.RES", tools::build_resource(
                            {{"DING.WAV", test::pattern_bytes(70, 1)}, {"TADA.WAV", test::pattern_bytes(120, 2)}}));
  // The result matches the two entries built above; the wanted one is second, so taking the first
  // entry would fail.
  ASSERT_EQ(kv_resource_open("DEMO.RES"), 2);
  FarPtr block = kv_load_asset("TADA.WAV");
  ASSERT_FALSE(block.is_null());
  // The size alone tells the sources apart: 120 bytes in the resource against 900 in the DOS file.
  EXPECT_EQ(heap_used(), block_cost(120));
  EXPECT_EQ(bytes_at(block, 120), test::pattern_bytes(120, 2));
}

TEST_F(Loaders, FmBankIsHandedToService57AndFreed) {
  Seen seen;
  // Only the first 64 of the bank's 3204 bytes are recorded, enough to show that ES:DI points at
  // its start.
  record_service(57, seen, 64);
  EXPECT_EQ(kv_load_fm_bank("MISSING.IBK"), -1);
  EXPECT_EQ(seen.calls, 0);

  auto bank = test::pattern_bytes(3204, 7);
  dir.write("MT32.IBK", bank);
  EXPECT_EQ(kv_load_fm_bank("MT32.IBK"), 0);
  ASSERT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.bytes, std::vector<std::uint8_t>(bank.begin(), bank.begin() + 64));
  // Measured inside the service: 3204 rounds up to 3216, so 3232 bytes are missing from the heap
  // at that moment.
  EXPECT_EQ(seen.heap_free, heap_start - block_cost(3204));  // the bank was in the heap then
  EXPECT_EQ(heap_used(), 0u);                                // and is freed after
}

TEST_F(Loaders, FmInstrumentGoesToService15FromTheStack) {
  Seen seen;
  record_service(15, seen, 128);
  EXPECT_EQ(kv_load_fm_instrument("MISSING.SBI", 3), -1);
  EXPECT_EQ(seen.calls, 0);

  auto sbi = test::pattern_bytes(200, 4);  // longer than the 128-byte buffer
  dir.write("PIANO.SBI", sbi);
  // Saved before the call because the stack grows downwards: the buffer must lie below this value,
  // and SP must return to it.
  std::uint16_t sp = m().cpu().sp;
  EXPECT_EQ(kv_load_fm_instrument("PIANO.SBI", 200), 0);
  ASSERT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.regs.bx, 0xFFC8);  // voice 200 as a signed byte: -56
  // ES equal to SS places the buffer in the stack segment, which the unchanged heap at the end
  // confirms.
  EXPECT_EQ(seen.regs.es, m().cpu().ss);
  EXPECT_LT(seen.regs.di, sp);
  EXPECT_EQ(seen.bytes, std::vector<std::uint8_t>(sbi.begin(), sbi.begin() + 128));
  EXPECT_EQ(m().cpu().sp, sp);  // the buffer is gone
  EXPECT_EQ(heap_used(), 0u);
}

}  // namespace
}  // namespace kova
