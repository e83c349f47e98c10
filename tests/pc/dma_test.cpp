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

namespace {
// Memory at page:address holds the low byte of its address plus the page,
// so every byte read tells where it came from.
void mark_page(Machine& m, std::uint8_t page) {
  for (std::uint32_t a = 0; a < 0x10000; ++a)
    m.memory().write8((std::uint32_t(page) << 16) | a, std::uint8_t(a + page));
}
}  // namespace

// Where the bytes come from and what the address and count registers say
// afterwards, for each way a channel can step through its page.
TEST(Dma8237, AddressStepsAndWrapsInsideItsPage) {
  struct Case {
    const char* name;
    std::uint8_t mode;
    std::uint16_t address, count;
    int request;
    std::vector<std::uint16_t> from;  // addresses of the bytes read, in order
    std::uint16_t address_after, count_after;
    bool masked_after;
  } cases[] = {
      {"increment", 0x49, 0x0100, 3, 4, {0x0100, 0x0101, 0x0102, 0x0103}, 0x0104, 0xFFFF, true},
      {"decrement", 0x69, 0x0105, 3, 4, {0x0105, 0x0104, 0x0103, 0x0102}, 0x0101, 0xFFFF, true},
      {"decrement, auto-initialise",
       0x79,
       0x0105,
       3,
       6,
       {0x0105, 0x0104, 0x0103, 0x0102, 0x0105, 0x0104},
       0x0103,
       1,
       false},
      {"increment past the page end", 0x49, 0xFFFE, 3, 4, {0xFFFE, 0xFFFF, 0x0000, 0x0001}, 0x0002, 0xFFFF, true},
      {"decrement past the page start", 0x69, 0x0001, 2, 3, {0x0001, 0x0000, 0xFFFF}, 0xFFFE, 0xFFFF, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    mark_page(r.m, 0x04);
    r.program(0x04, c.address, c.count, c.mode);
    // A channel that masks itself at its terminal count moves no more than its
    // count, however many bytes the device asks for.
    std::vector<std::uint8_t> got(std::size_t(c.request) + (c.masked_after ? 2 : 0), 0);
    ASSERT_EQ(r.dma.transfer(1, got.data(), int(got.size())), c.request);
    std::vector<std::uint8_t> want;
    for (std::uint16_t a : c.from) want.push_back(std::uint8_t(a + 0x04));
    got.resize(want.size());
    EXPECT_EQ(got, want);
    EXPECT_EQ(r.read_word(0x02), c.address_after);
    EXPECT_EQ(r.read_word(0x03), c.count_after);
    EXPECT_EQ(!r.dma.ready(1), c.masked_after);
    EXPECT_EQ(r.m.in(0x08) & 0x0F, 0x02);
  }
}

TEST(Dma8237, CountOf0xFFFFMovesAWholePage) {
  Rig r;
  r.program(0x05, 0x0000, 0xFFFF, 0x45);  // write, single cycle
  std::vector<std::uint8_t> data(0x10000, 0x77);
  EXPECT_EQ(r.dma.transfer(1, data.data(), 0xFFFF), 0xFFFF);
  EXPECT_EQ(r.read_word(0x03), 0x0000);
  EXPECT_EQ(r.m.in(0x08) & 0x02, 0) << "one byte to go";
  EXPECT_TRUE(r.dma.ready(1));
  EXPECT_EQ(r.dma.transfer(1, data.data(), 2), 1);
  EXPECT_EQ(r.m.in(0x08) & 0x02, 0x02);
  EXPECT_EQ(r.m.memory().read8(0x5FFFF), 0x77);
  EXPECT_EQ(r.m.memory().read8(0x60000), 0x00) << "the page register does not count";
}

// Each channel reads through its own page register, every one of its four
// bits, and reaching its terminal count sets its own status bit; reading
// the status clears them.
TEST(Dma8237, PageRegistersAndTerminalCountBitsPerChannel) {
  constexpr std::uint16_t kPage[4] = {0x87, 0x83, 0x81, 0x82};
  constexpr std::uint8_t kPages[4] = {0x02, 0x05, 0x08, 0x09};
  Rig r;
  for (int n = 0; n < 4; ++n) {
    const std::uint8_t page = kPages[n];
    r.m.memory().write8((std::uint32_t(page) << 16) | 0x1230, std::uint8_t(0xA0 + n));
    r.m.out(0x0B, std::uint8_t(0x48 | n));
    r.m.out(0x0C, 0);
    r.m.out(std::uint16_t(2 * n), 0x30);
    r.m.out(std::uint16_t(2 * n), 0x12);
    r.m.out(std::uint16_t(2 * n + 1), n == 3 ? 1 : 0);  // channel 3: two bytes
    r.m.out(std::uint16_t(2 * n + 1), 0);
    r.m.out(kPage[n], page);
    r.m.out(0x0A, std::uint8_t(n));
  }
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(r.m.in(kPage[n]), kPages[n]);
    std::uint8_t b = 0;
    ASSERT_EQ(r.dma.transfer(n, &b, 1), 1) << "channel " << n;
    EXPECT_EQ(b, 0xA0 + n) << "channel " << n;
  }
  EXPECT_EQ(r.m.in(0x08) & 0x0F, 0x07) << "channels 0, 1 and 2 at their terminal count, 3 not yet";
  EXPECT_EQ(r.m.in(0x08) & 0x0F, 0x00);
  // Master clear masks every channel; 0x0E opens them all, 0x0F sets each mask bit.
  r.m.out(0x0D, 0);
  for (int n = 0; n < 4; ++n) EXPECT_FALSE(r.dma.ready(n));
  r.m.out(0x0E, 0);
  for (int n = 0; n < 4; ++n) EXPECT_TRUE(r.dma.ready(n));
  r.m.out(0x0F, 0x05);
  EXPECT_EQ((std::vector<bool>{r.dma.ready(0), r.dma.ready(1), r.dma.ready(2), r.dma.ready(3)}),
            (std::vector<bool>{false, true, false, true}));
}

// A verify transfer steps through the buffer, either way, and moves no data.
TEST(Dma8237, VerifyMovesTheAddressAndNoData) {
  for (std::uint8_t mode : {0x41, 0x61}) {
    Rig r;
    r.m.memory().fill(0x3000C, 0x5A, 12);
    r.program(0x03, 0x0010, 3, mode);
    std::uint8_t data[4] = {1, 1, 1, 1};
    EXPECT_EQ(r.dma.transfer(1, data, 4), 4);
    for (std::uint32_t a = 0x3000C; a < 0x30018; ++a) EXPECT_EQ(r.m.memory().read8(a), 0x5A) << std::hex << a;
    EXPECT_EQ(data[0] + data[3], 2) << "the device's bytes untouched";
    EXPECT_EQ(r.read_word(0x02), mode == 0x41 ? 0x0014 : 0x000C);
  }
}
