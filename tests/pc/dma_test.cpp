// The 8237 through its ports, with a stand-in device moving bytes.
#include "pc/devices/dma/dma8237.h"

#include <gtest/gtest.h>

#include "pc/machine/machine.h"

using namespace kova;

namespace {
struct Rig {
  Machine m;
  Dma8237 dma{m.scheduler(), m.memory()};
  Rig() { dma.attach(m.io()); }
  // Channel 1 over [page:address, +count+1) with `mode`, as a driver programs it.
  void program(std::uint8_t page, std::uint16_t address, std::uint16_t count, std::uint8_t mode) {
    m.out(0x0A, 0x05);
    m.out(0x0B, mode);
    m.out(0x0C, 0);
    m.out(0x02, std::uint8_t(address));
    m.out(0x02, std::uint8_t(address >> 8));
    m.out(0x83, page);
    m.out(0x03, std::uint8_t(count));
    m.out(0x03, std::uint8_t(count >> 8));
    m.out(0x0A, 0x01);
  }
  std::uint16_t read_word(std::uint16_t port) {
    m.out(0x0C, 0);
    std::uint8_t lo = m.in(port);
    return std::uint16_t(lo | (m.in(port) << 8));
  }
};
}  // namespace

TEST(Dma8237, ReadTransferMovesAddressAndCountAndReloadsAtTerminalCount) {
  Rig r;
  for (int i = 0; i < 16; ++i) r.m.memory().write8(0x12340 + std::uint32_t(i), std::uint8_t(i + 1));
  r.program(0x01, 0x2340, 15, 0x59);  // auto-initialise read, 16 bytes
  std::uint8_t got[10];
  ASSERT_EQ(r.dma.transfer(1, got, 10), 10);
  EXPECT_EQ(got[0], 1);
  EXPECT_EQ(got[9], 10);
  EXPECT_EQ(r.read_word(0x02), 0x234A);
  EXPECT_EQ(r.read_word(0x03), 5);
  ASSERT_EQ(r.dma.transfer(1, got, 8), 8);  // 6 to the terminal count, then 2 from the start again
  EXPECT_EQ(got[5], 16);
  EXPECT_EQ(got[6], 1);
  EXPECT_EQ(r.read_word(0x02), 0x2342);
  EXPECT_EQ(r.m.in(0x08) & 0x02, 0x02);  // terminal count reached on channel 1
  EXPECT_EQ(r.m.in(0x08) & 0x02, 0x00);  // the read cleared it
}

TEST(Dma8237, SingleCycleMasksItselfAndWriteTransferStores) {
  Rig r;
  r.program(0x02, 0x0000, 3, 0x45);  // single, write (device to memory), no auto-initialise
  std::uint8_t data[6] = {9, 8, 7, 6, 5, 4};
  EXPECT_EQ(r.dma.transfer(1, data, 6), 4);
  EXPECT_FALSE(r.dma.ready(1));
  EXPECT_EQ(r.m.memory().read8(0x20003), 6);
  EXPECT_EQ(r.m.memory().read8(0x20004), 0);
}

TEST(Dma8237, CountsBytesReadAgainWithoutARefresh) {
  Rig r;
  r.dma.track_refills(1);
  r.program(0x03, 0x0100, 15, 0x59);
  std::uint8_t buf[16];
  r.dma.transfer(1, buf, 16);
  EXPECT_EQ(r.dma.stale_reads(), 0u) << "a buffer filled before the start is fresh";
  r.dma.transfer(1, buf, 16);
  EXPECT_EQ(r.dma.stale_reads(), 16u);
  std::uint8_t fresh[4] = {1, 2, 3, 4};
  r.m.memory().write_block(0x30104, fresh, 4);  // a producer refreshes 4 bytes
  r.dma.transfer(1, buf, 16);
  EXPECT_EQ(r.dma.stale_reads(), 28u);
  EXPECT_EQ(buf[4], 1);
}

TEST(Dma8237, AsksItsRequesterToCatchUpAroundEveryAccess) {
  Rig r;
  struct Dev {
    int calls = 0;
    Ticks last = -1;
  } dev;
  r.dma.set_requester(
      1,
      [](void* c, Ticks t) {
        auto* d = static_cast<Dev*>(c);
        ++d->calls;
        d->last = t;
      },
      &dev);
  r.m.spend(1000);
  r.m.in(0x02);
  EXPECT_EQ(dev.calls, 1);
  EXPECT_EQ(dev.last, r.m.now());
  r.m.out(0x0A, 0x01);
  EXPECT_EQ(dev.calls, 3);  // before and after a write
}
