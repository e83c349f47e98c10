// Two hours of the timer's background work: the countdown's 32-bit count
// passes below zero, wraps as the CPU's subtraction does, and the done flag
// stays set. Built with the sanitizers too (the fuzz stage of CI), where an
// overflow of the count would stop the test.
#include <gtest/gtest.h>

#include <cstdint>

#include "driver/frame/timer.h"
#include "support/program_fixture.h"

using namespace kova;

namespace {

PcConfig inline_synthesis() {
  PcConfig c;
  c.opl2_thread = false;  // nothing sounds: no thread to keep in step
  return c;
}

class TimerLongRun : public test::ProgramTest {
 protected:
  TimerLongRun() : ProgramTest(inline_synthesis()) {}
};

TEST_F(TimerLongRun, CountdownWrapsAfterHalfAnHourAndStaysDone) {
  kv_driver_start();
  driver::Timer& timer = driver().timer();
  kv_countdown_set(1000);
  const int first = timer.background_passes;
  machine().set_time_limit(ticks_from_seconds(3 * 3600.0));
  idle(2 * 3600.0);
  const std::uint32_t passes = std::uint32_t(timer.background_passes - first);
  ASSERT_GT(passes, 3'500'000u);  // about 500 a second
  // 1193000 clocks less 2386 per pass, modulo 2^32: the count wraps to
  // positive about 1800 s after it started and every 3600 s after that.
  EXPECT_EQ(timer.countdown, std::int32_t(1193000u - passes * 2386u));
  EXPECT_EQ(kv_countdown_done(), 1);
  kv_driver_shutdown();
}

}  // namespace
