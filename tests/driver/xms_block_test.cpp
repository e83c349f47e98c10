// The driver's extended-memory block: services 72 and 73 seen from the XMS
// driver's side (the calls it receives, the block's bytes) and in the
// driver's offset table.
#include <gtest/gtest.h>

#include "support/driver_fixture.h"
#include "tools/resource_file.h"

namespace kova {
namespace {

// Stands between the driver and the XMS driver: int 2Fh AX=4310h hands out
// a spy entry point that records each call and passes it on (or answers a
// version of its own).
struct XmsSpy {
  struct Call {
    std::uint8_t function;
    std::uint32_t move_length;
  };
  std::vector<Call> calls;
  std::uint16_t version = 0;  // 0: the real driver's answer

  XmsSpy(Machine& m) {
    FarPtr real_entry;
    {
      Regs r;
      r.ax = 0x4310;
      m.int86(0x2F, r);
      real_entry = FarPtr(r.es, r.bx);
    }
    FarPtr previous = m.vector(0x2F);
    FarPtr entry = m.code().add(0xC000, "xms spy entry", [this, &m, real_entry](Regs& r) {
      std::uint32_t length = r.ah() == 0x0B ? m.memory().read32(FarPtr(r.ds, r.si)) : 0;
      calls.push_back({r.ah(), length});
      if (r.ah() == 0x00 && version != 0) {
        r.ax = version;
        return;
      }
      m.call_far(real_entry, r);
    });
    FarPtr hook = m.code().add(0xC000, "xms spy int 2Fh", [&m, entry, previous](Regs& r) {
      if (r.ax == 0x4310) {
        r.es = entry.segment;
        r.bx = entry.offset;
      } else {
        m.call_handler(previous, r);
      }
    });
    m.set_vector(0x2F, hook);
  }
  std::vector<std::uint32_t> moves() const {
    std::vector<std::uint32_t> v;
    for (const auto& c : calls)
      if (c.function == 0x0B) v.push_back(c.move_length);
    return v;
  }
};

class XmsBlock : public test::DriverFixture {
 protected:
  XmsBlock() : spy(m()) {}
  driver::XmsBlock& xms() { return d.xms(); }
  std::vector<std::uint8_t> block_bytes(std::uint32_t from, std::uint32_t n) {
    const auto& b = *pc.xms()->block(xms().xms_handle);
    return std::vector<std::uint8_t>(b.begin() + from, b.begin() + from + n);
  }
  XmsSpy spy;
};

TEST_F(XmsBlock, AssetsGetNumbersAndFollowOneAnother) {
  dir.write("A.WAV", test::pattern_bytes(1000, 1));
  dir.write("B.WAV", test::pattern_bytes(300, 2));
  dir.write("EMPTY.WAV", std::vector<std::uint8_t>{});
  ASSERT_EQ(kv_xms_alloc(64), 0);
  EXPECT_NE(xms().xms_handle, driver::kNoXmsBlock);
  EXPECT_EQ(kv_xms_load_asset("A.WAV"), 1u);
  EXPECT_EQ(kv_result_dx, 0);
  EXPECT_EQ(kv_xms_load_asset("MISSING.WAV"), 65535u);
  EXPECT_EQ(xms().xms_count, 1);  // a missing name takes no number
  EXPECT_EQ(kv_xms_load_asset("B.WAV"), 2u);
  EXPECT_EQ(kv_xms_load_asset("EMPTY.WAV"), 3u);
  const auto& off = xms().xms_offsets;
  EXPECT_EQ(std::vector<std::uint32_t>(off.begin() + 1, off.begin() + 5),
            (std::vector<std::uint32_t>{0, 1000, 1300, 1300}));
  EXPECT_EQ(block_bytes(0, 1000), test::pattern_bytes(1000, 1));
  EXPECT_EQ(block_bytes(1000, 300), test::pattern_bytes(300, 2));
}

TEST_F(XmsBlock, AssetsMoveInPiecesOfTheBounceBuffer) {
  dir.write("SIX.WAV", test::pattern_bytes(600, 3));
  dir.write("ODD.WAV", test::pattern_bytes(301, 4));
  dir.write("NEXT.WAV", test::pattern_bytes(10, 5));
  ASSERT_EQ(kv_xms_alloc(4), 0);
  spy.calls.clear();
  EXPECT_EQ(kv_xms_load_asset("SIX.WAV"), 1u);
  EXPECT_EQ(spy.moves(), (std::vector<std::uint32_t>{256, 256, 88}));

  // An odd last piece goes with one byte more, so the whole asset arrives,
  // and the next asset starts right after its true end.
  spy.calls.clear();
  EXPECT_EQ(kv_xms_load_asset("ODD.WAV"), 2u);
  EXPECT_EQ(spy.moves(), (std::vector<std::uint32_t>{256, 46}));
  EXPECT_EQ(kv_xms_load_asset("NEXT.WAV"), 3u);
  EXPECT_EQ(xms().xms_offsets[3], 901u);
  EXPECT_EQ(xms().xms_offsets[4], 911u);
  EXPECT_EQ(block_bytes(600, 301), test::pattern_bytes(301, 4));
  EXPECT_EQ(block_bytes(901, 10), test::pattern_bytes(10, 5));
}

TEST_F(XmsBlock, LoadsFromTheOpenResourceFile) {
  dir.write("GAME.RES", tools::build_resource(
                            {{"A.WAV", test::pattern_bytes(70, 1)}, {"DING.WAV", test::pattern_bytes(50, 2)}}));
  ASSERT_EQ(kv_xms_alloc(1), 0);
  ASSERT_EQ(kv_resource_open("GAME.RES"), 2);
  EXPECT_EQ(kv_xms_load_asset(put("ding.wav")), 1u);
  EXPECT_EQ(xms().xms_offsets[2], 50u);
  EXPECT_EQ(block_bytes(0, 50), test::pattern_bytes(50, 2));
}

TEST_F(XmsBlock, WithoutABlockNothingIsCalled) {
  dir.write("A.WAV", test::pattern_bytes(50));
  EXPECT_EQ(kv_xms_load_asset("A.WAV"), 65535u);
  EXPECT_TRUE(spy.calls.empty());
  EXPECT_EQ(xms().xms_count, 0);
  EXPECT_EQ(d.assets().file_handle, driver::kNoFile);  // the asset was not even opened
}

TEST_F(XmsBlock, AnOldXmsDriverGivesNoBlock) {
  spy.version = 0x0150;
  EXPECT_EQ(kv_xms_alloc(64), 0);
  EXPECT_EQ(xms().xms_handle, driver::kNoXmsBlock);
  ASSERT_EQ(spy.calls.size(), 1u);  // the version question alone
  EXPECT_EQ(pc.xms()->blocks_allocated(), 0);
  dir.write("A.WAV", test::pattern_bytes(50));
  EXPECT_EQ(kv_xms_load_asset("A.WAV"), 65535u);
}

TEST_F(XmsBlock, ARefusedAllocationAnswersFFFF) {
  EXPECT_EQ(kv_xms_alloc(60000), -1);
  EXPECT_EQ(xms().xms_handle, driver::kNoXmsBlock);
}

TEST_F(XmsBlock, TheSixtyThirdAssetIsRefused) {
  dir.write("A.WAV", test::pattern_bytes(3));
  ASSERT_EQ(kv_xms_alloc(1), 0);
  for (unsigned n = 1; n <= 62; ++n) ASSERT_EQ(kv_xms_load_asset("A.WAV"), n);
  spy.calls.clear();
  EXPECT_EQ(kv_xms_load_asset("A.WAV"), 65535u);
  EXPECT_EQ(xms().xms_count, 62);
  EXPECT_TRUE(spy.calls.empty());
  EXPECT_EQ(xms().xms_offsets[63], 62u * 3);
}

TEST_F(XmsBlock, ShutdownFreesTheBlock) {
  ASSERT_EQ(kv_xms_alloc(16), 0);
  EXPECT_EQ(pc.xms()->blocks_allocated(), 1);
  kv_driver_shutdown();
  EXPECT_EQ(pc.xms()->blocks_allocated(), 0);
  EXPECT_EQ(spy.calls.back().function, 0x0A);
}

class NoXmsDriver : public test::DriverFixture {
 protected:
  static PcConfig without_xms() {
    PcConfig c;
    c.xms_kib = 0;
    return c;
  }
  NoXmsDriver() : DriverFixture(without_xms()) {}
};

TEST_F(NoXmsDriver, AllocAnswersFFFFAndFetchesNothing) {
  EXPECT_EQ(kv_xms_alloc(64), -1);
  EXPECT_TRUE(d.xms().xms_entry.is_null());
  dir.write("A.WAV", test::pattern_bytes(50));
  EXPECT_EQ(kv_xms_load_asset("A.WAV"), 65535u);
  kv_driver_shutdown();  // nothing to free, nothing called
}

}  // namespace
}  // namespace kova
