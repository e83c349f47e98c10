// The driver's frame seen from outside: the call gate, the dispatcher,
// installation and shutdown, the timer interrupt and its background work.
#include <gtest/gtest.h>

#include <vector>

#include "driver/frame/timer.h"
#include "support/program_fixture.h"

using namespace kova;

namespace {

constexpr std::uint16_t kTestCode = 0xE000;  // a code segment for test routines

class FrameTest : public test::ProgramTest {
 protected:
  // A far routine of the test placed in the code map.
  FarPtr routine(const std::string& name, NativeRoutine fn) {
    return machine().code().add(kTestCode, name, std::move(fn));
  }
};

TEST_F(FrameTest, PresenceServiceAnswersAndKeepsEveryOtherRegister) {
  kv_driver_start();
  Regs r;
  r.ax = 0x2400;
  r.bx = 0x1111;
  r.cx = 0x2222;
  r.dx = 0x3333;
  r.si = 0x4444;
  r.di = 0x5555;
  r.bp = 0x6666;
  r.ds = 0x7777;
  r.es = 0x8888;
  r.flags = flag::kReserved | flag::kInterrupt | flag::kCarry;
  Regs before = r;
  machine().int86(0x63, r);
  EXPECT_EQ(r.ax, 0x1234);
  EXPECT_EQ(r.dx, 0x5678);
  r.ax = before.ax;
  r.dx = before.dx;
  EXPECT_EQ(r, before);  // BX, CX, SI, DI, BP, DS, ES and the flags unchanged
  EXPECT_TRUE(machine().interrupts_enabled());

  EXPECT_EQ(kv_gate(36, 0, 0, 0, 0), 0x1234);
  EXPECT_EQ(kv_result_dx, 0x5678);
  kv_driver_shutdown();
}

TEST_F(FrameTest, NumbersWithoutAServiceAnswerFfffAndKeepDx) {
  kv_driver_start();
  const driver::Driver& d = driver();
  for (int service : {0, 39, 40, 77, 100, 255}) {
    SCOPED_TRACE(service);
    EXPECT_EQ(kv_gate(std::uint16_t(service), 0x12, 0xAAAA, 0xBEEF, 0x4321), 0xFFFF);
    EXPECT_EQ(kv_result_dx, 0xBEEF);
    EXPECT_EQ(kv_result_bx, 0xAAAA);
    EXPECT_EQ(kv_result_di, 0x4321);
    EXPECT_EQ(d.busy_count, -1);
    EXPECT_EQ(d.output_flags, 0x0C);
  }
  EXPECT_EQ(kv_reserved_39(), -1);
  kv_driver_shutdown();
}

TEST_F(FrameTest, ShutdownAndServiceThirtySevenRestoreVectorsExactly) {
  FarPtr old8 = routine("old int 8", [this](Regs&) { machine().out(0x20, 0x20); });
  FarPtr old63 = routine("old int 63", [](Regs&) {});
  machine().set_vector(0x08, old8);
  machine().set_vector(0x63, old63);

  kv_driver_start();
  EXPECT_EQ(machine().vector(0x63), driver().dispatcher_address());
  EXPECT_NE(machine().vector(0x08), old8);
  kv_driver_shutdown();
  EXPECT_EQ(machine().vector(0x08), old8);
  EXPECT_EQ(machine().vector(0x63), old63);
}

TEST_F(FrameTest, ServiceThirtySevenRestoresBothVectors) {
  FarPtr bios8 = machine().vector(0x08);
  FarPtr old63 = machine().vector(0x63);
  kv_driver_start();
  kv_driver_release();
  EXPECT_EQ(machine().vector(0x08), bios8);
  EXPECT_EQ(machine().vector(0x63), old63);
  // The timer is back at the BIOS rate and frozen.
  EXPECT_EQ(machine().pit().channel0_period(), 0xFFFFu);
  EXPECT_EQ(driver().timer().timer_frozen, 1);
}

TEST_F(FrameTest, StartProgramsTheTimerAtAboutFiveHundredHertz) {
  machine().trace_ports(true);
  kv_driver_start();
  std::vector<std::uint8_t> pit_writes;
  for (const auto& a : machine().port_trace())
    if (a.write && (a.port == 0x43 || a.port == 0x40)) pit_writes.push_back(a.value);
  EXPECT_EQ(pit_writes, (std::vector<std::uint8_t>{0x34, 0x52, 0x09}));
  EXPECT_EQ(kv_gate(48, 0, 0, 0, 0), 0x0952);
  // One virtual second holds about 500 timer interrupts.
  int before = driver().timer().background_passes;
  idle(1.0);
  EXPECT_NEAR(driver().timer().background_passes - before, 500, 1);
  kv_driver_shutdown();
}

// Interrupt numbers (counted from the driver's installation) on which the
// driver passes the tick to the previous timer handler.
std::vector<int> chained_interrupts(Machine& m, std::uint16_t divisor, int count) {
  std::vector<int> chained;
  int interrupts = 0;
  FarPtr bios = m.vector(0x08);
  FarPtr old8 = m.code().add(kTestCode, "counting old int 8", [&](Regs& r) {
    chained.push_back(interrupts);
    m.call_handler(bios, r);
  });
  m.set_vector(0x08, old8);
  kv_driver_start();
  if (divisor != 0x0952) kv_gate(46, 0, 0, 0, 0);
  FarPtr driver_timer = m.vector(0x08);
  FarPtr wrapper = m.code().add(kTestCode, "timer wrapper", [&, driver_timer](Regs& r) {
    ++interrupts;
    m.call_handler(driver_timer, r);
  });
  m.set_vector(0x08, wrapper);
  while (interrupts < count) m.run_until(m.now() + ticks_from_ms(1));
  m.set_vector(0x08, driver_timer);
  std::vector<int> seen = chained;  // shutdown's own ticks are not part of the count
  kv_driver_shutdown();
  return seen;
}

TEST_F(FrameTest, BiosHandlerIsChainedAtItsOwnRate) {
  EXPECT_EQ(chained_interrupts(machine(), 0x0952, 60), (std::vector<int>{1, 28, 55}));
}

TEST_F(FrameTest, EveryInterruptIsChainedAtTheBiosDivisor) {
  EXPECT_EQ(chained_interrupts(machine(), 0xFFFF, 5), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(FrameTest, CountdownOfOneSecondIsDoneAfter501Passes) {
  kv_driver_start();
  driver::Timer& timer = driver().timer();
  kv_countdown_set(1000);
  EXPECT_EQ(timer.countdown, 1193000);
  int start = timer.background_passes;
  int done_at = -1;
  while (done_at < 0) {
    machine().run_until(machine().now() + ticks_from_us(200));
    if (kv_countdown_done() == 1) done_at = timer.background_passes - start;
  }
  EXPECT_EQ(done_at, 501);
  // Restart puts the reload back and clears the flag.
  kv_countdown_restart();
  EXPECT_EQ(kv_countdown_done(), 0);
  EXPECT_EQ(timer.countdown, 1193000);
  kv_countdown_set(0);
  idle(0.003);
  EXPECT_EQ(kv_countdown_done(), 1);
  kv_driver_shutdown();
}

TEST_F(FrameTest, TimerRateFrozenAfterServiceFortySix) {
  kv_driver_start();
  kv_gate(46, 0, 0, 0, 0);
  driver().timer().set_timer_rate(1000);  // a tempo change after the freeze
  EXPECT_EQ(machine().pit().channel0_period(), 0xFFFFu);
  EXPECT_EQ(kv_gate(48, 0, 0, 0, 0), 0x0952);  // service 46 leaves timer_divisor alone
  kv_driver_shutdown();
}

TEST_F(FrameTest, TimerTickDuringAServiceDefersTheBackgroundWork) {
  kv_driver_start();
  driver::Driver& d = driver();
  int passes_inside = -1, pending_inside = -1;
  d.set_service(40, [&](Regs&) {
    int before = d.timer().background_passes;
    machine().sti();                    // the service enables interrupts, like a DOS call would
    machine().spend(ticks_from_ms(3));  // long enough for a timer interrupt
    machine().cli();
    passes_inside = d.timer().background_passes - before;
    pending_inside = d.background_pending;
  });
  int before = d.timer().background_passes;
  kv_gate(40, 0, 0, 0, 0);
  EXPECT_EQ(passes_inside, 0);
  EXPECT_GE(pending_inside, 1);
  EXPECT_EQ(d.timer().background_passes - before, 1);  // merged into one pass after the service
  EXPECT_EQ(d.background_pending, 0);
  EXPECT_EQ(d.busy_count, -1);
  kv_driver_shutdown();
}

TEST_F(FrameTest, BackgroundStackIsRestoredAfterEveryPass) {
  machine().cpu().ss = rtl::kStackSegment;
  machine().cpu().sp = rtl::kStackTop;
  kv_driver_start();
  const driver::Timer& timer = driver().timer();
  idle(0.01);
  EXPECT_GT(timer.background_passes, 0);
  EXPECT_EQ(timer.background_sp, timer.background_stack.offset + driver::kBackgroundStackBytes);
  EXPECT_EQ(machine().cpu().ss, rtl::kStackSegment);  // the program's stack between passes
  EXPECT_EQ(machine().cpu().sp, rtl::kStackTop);
  kv_driver_shutdown();
}

TEST(NormalizeFar, OffsetBelowSixteen) {
  EXPECT_EQ(driver::normalize_far(FarPtr(0x1234, 0x5678)), FarPtr(0x179B, 0x0008));
  EXPECT_EQ(driver::normalize_far(FarPtr(0xFFFF, 0x0010)), FarPtr(0x0000, 0x0000));  // 20-bit carry dropped
}

TEST_F(FrameTest, WaitTicksLastsBetweenNAndNPlusOneTicks) {
  kv_driver_start();
  kv_gate(46, 0, 0, 0, 0);  // BIOS rate so each interrupt is one tick
  const Ticks tick = Ticks(65536) * kPitTicks;
  for (std::uint32_t start_count : {100u, 0xFFFEu}) {  // the second wraps the low word
    SCOPED_TRACE(start_count);
    machine().memory().write32(bda::kTickCount, start_count);
    Ticks t0 = machine().now();
    machine().cli();
    driver().timer().wait_ticks(4);
    machine().sti();
    Ticks waited = machine().now() - t0;
    EXPECT_GT(waited, 4 * tick - tick);  // at least the 4 full tick periods after the first
    EXPECT_LE(waited, 5 * tick + ticks_from_us(100));
    EXPECT_GT(pc_.bios().tick_count() - start_count, 4u);
  }
  kv_driver_shutdown();
}

TEST_F(FrameTest, DriverStartClearsTheFmChip) {
  machine().trace_ports(true);
  kv_driver_start();
  std::vector<std::pair<int, int>> writes;
  int index = -1;
  for (const auto& a : machine().port_trace()) {
    if (!a.write) continue;
    if (a.port == 0x388) index = a.value;
    if (a.port == 0x389) writes.emplace_back(index, a.value);
  }
  ASSERT_EQ(writes.size(), 257u);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(writes[i], std::make_pair(i, 0));
  EXPECT_EQ(writes[256], std::make_pair(0x01, 0x20));
  kv_driver_shutdown();
}

}  // namespace
