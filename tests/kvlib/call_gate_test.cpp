// The library's side of the register protocol: what each function puts in
// which register, and its special cases.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "support/program_fixture.h"

using namespace kova;

namespace {

// Each test swaps driver services for lambdas that save the registers they are handed, then calls
// a library function and compares either the saved registers or the value returned. The driver is
// started before the test body and shut down after it, so the replacements go into a running
// driver. Handlers made by capture() share `seen` and overwrite it on every call, so it holds only
// the latest request.
class CallGateTest : public test::ProgramTest {
 protected:
  void SetUp() override { kv_driver_start(); }
  void TearDown() override { kv_driver_shutdown(); }
  // Replaces service n with one that records its registers and answers `ax`.
  void capture(int n, std::uint16_t ax = 0, std::uint16_t dx = 0) {
    driver().set_service(n, [this, ax, dx](Regs& r) {
      // The copy must come before the answer is written, because AX arrives carrying the service
      // number in AH and often an argument in AL.
      seen = r;
      r.ax = ax;
      r.dx = dx;
    });
  }
  // Empty means no captured service has run, which a plain Regs full of zeros could not tell apart
  // from a real call.
  std::optional<Regs> seen;
};

// One row of the table: `service` is both the service to replace and the AH value expected. ES has
// no field because it is compared with `dx`.
struct Packing {
  const char* name;
  int service;
  std::function<void()> call;
  std::uint8_t al;
  std::uint16_t bx, dx, di;
};

TEST_F(CallGateTest, FunctionsPackTheirArgumentsAsTheTableSays) {
  const FarPtr p(0x1234, 0x0042);
  // Byte arguments are cut to 8 bits before packing: fm_note_on(3, 0x145, 0x1FF) gives BX =
  // 0x45FF. The mixer rows pack nibbles, so (3, 5) gives 0x35, while in (1, 0x12) the second
  // argument's high nibble is ORed over the first.
  const std::vector<Packing> cases = {
      {"dsp_set_base", 2, [] { kv_dsp_set_base(0x240, 7); }, 7, 0x240, 0, 0},
      {"voc_start_image", 6, [p] { kv_voc_start_image(p); }, 0, 0, 0x1234, 0x42},
      {"countdown_set", 9, [] { kv_countdown_set(1000); }, 0, 1000, 0, 0},
      {"fm_note_on", 16, [] { kv_fm_note_on(3, 0x145, 0x1FF); }, 3, 0x45FF, 0, 0},
      {"fm_note_off", 17, [] { kv_fm_note_off(3, 60); }, 3, 60 << 8, 0, 0},
      {"fm_program", 18, [] { kv_fm_program(2, 0x1FE); }, 2, 0xFE, 0, 0},
      {"set_output_flags", 19, [] { kv_set_output_flags(0x2C); }, 0x2C, 0, 0, 0},
      {"asset_read", 24, [p] { kv_asset_read(p, 100); }, 0, 100, 0x1234, 0x42},
      {"asset_line", 26, [p] { kv_asset_line(p, 80); }, 80, 0, 0x1234, 0x42},
      {"song_loop", 29, [] { kv_song_loop(1); }, 0, 1, 0, 0},
      {"mix_master", 32, [] { kv_mix_master(3, 5); }, 0, 0x35, 0, 0},
      {"mix_fm spill", 34, [] { kv_mix_fm(1, 0x12); }, 0, 0x12 | 0x10, 0, 0},
      {"reserved_40", 40, [] { kv_reserved_40(9); }, 0, 9, 0, 0},
      {"stick_pressed", 44, [] { kv_stick_pressed(2); }, 2, 0, 0, 0},
      {"poly_volume", 49, [] { kv_poly_volume(5, 40); }, 40, 5, 0, 0},
      {"poly_retune", 53, [] { kv_poly_retune(6, 440); }, 1, 0x0600, 440, 0},
      {"poly_sounding", 54, [] { kv_poly_sounding(4); }, 4, 0, 0, 0},
      {"raw_capture", 60, [p] { kv_raw_capture(p, 11025); }, 0, 11025, 0x1234, 0x42},
      {"voice_autopoll", 62, [] { kv_voice_autopoll(1); }, 0, 1, 0, 0},
      {"raw_stream_file", 63, [p] { kv_raw_stream_file(p, 8000, 2); }, 2, 8000, 0x1234, 0x42},
      {"speaker_tick_rate", 67, [] { kv_speaker_tick_rate(18000); }, 0, 18000, 0, 0},
      {"poly_finish", 68, [] { kv_poly_finish(7); }, 0, 7, 0, 0},
      {"poly_silence", 71, [] { kv_poly_silence(1); }, 0, 1, 0, 0},
      {"xms_alloc", 72, [] { kv_xms_alloc(512); }, 0, 512, 0, 0},
      {"mix_input", 75, [] { kv_mix_input(1); }, 0, 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without the reset, a call that never reached its service would be judged on the previous
    // row's registers.
    seen.reset();
    capture(c.service);
    c.call();
    // Must be an ASSERT, since the lines below dereference `seen`; a failure here also ends the
    // remaining rows.
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->ah(), c.service);
    EXPECT_EQ(seen->al(), c.al);
    EXPECT_EQ(seen->bx, c.bx);
    EXPECT_EQ(seen->dx, c.dx);
    EXPECT_EQ(seen->di, c.di);
    EXPECT_EQ(seen->es, c.dx);  // the dispatcher hands the segment over in ES
  }
}

TEST_F(CallGateTest, ResultsAreReadTheWayEachFunctionSays) {
  // DX is the high word and AX the low one: 0x0001 and 0x5678 make 0x15678, and two words of
  // 0xFFFF make -1.
  capture(23, 0x5678, 0x0001);
  EXPECT_EQ(kv_asset_open(FarPtr(1, 2)), 0x15678);
  capture(23, 0xFFFF, 0xFFFF);
  EXPECT_EQ(kv_asset_open(FarPtr(1, 2)), -1);
  // The same AX of 0xFFFF means three things here: no bytes read for service 24, the unsigned
  // count 65535 for 73, and -1 for 1.
  capture(24, 0xFFFF);
  EXPECT_EQ(kv_asset_read(FarPtr(1, 2), 10), 0u);
  capture(73, 0xFFFF);
  EXPECT_EQ(kv_xms_load_asset(FarPtr(1, 2)), 65535u);
  capture(1, 0xFFFF);
  EXPECT_EQ(kv_dsp_detect(), -1);
  // kv_asset_line answers null when the buffer's first byte is 0.
  FarPtr buf = pc_.runtime().alloc_static(16);
  // The stub leaves memory alone, so the byte written before each call alone decides between null
  // and the buffer.
  capture(26);
  machine().memory().write8(buf, 0);
  EXPECT_TRUE(kv_asset_line(buf, 10).is_null());
  machine().memory().write8(buf, 'x');
  EXPECT_EQ(kv_asset_line(buf, 10), buf);
}

TEST_F(CallGateTest, NullImagesAreRefusedWithoutCallingTheDriver) {
  for (int n : {6, 12, 27, 30, 58, 64}) capture(n);
  seen.reset();
  EXPECT_EQ(kv_voc_start_image(FarPtr()), -1);
  EXPECT_EQ(kv_speaker_start_voc(FarPtr()), -1);
  EXPECT_EQ(kv_speaker_start_wav(FarPtr()), -1);
  EXPECT_EQ(kv_wav_start_image(FarPtr()), -1);
  // These two calls have no result checked, so an untouched `seen` is the only evidence that they
  // were refused.
  kv_midi_start_image(FarPtr());
  kv_cmf_start_image(FarPtr());
  EXPECT_FALSE(seen.has_value());
}

TEST_F(CallGateTest, PolySoundWavRequestsLoadThenTrigger) {
  std::vector<std::pair<int, Regs>> calls;
  for (int n : {51, 53, 65}) driver().set_service(n, [&calls, n](Regs& r) { calls.emplace_back(n, r); });
  EXPECT_EQ(kv_poly_sound_wav(FarPtr(0x2000, 0x10), 3, 57), 0);
  EXPECT_EQ(kv_poly_sound_voc(FarPtr(0x2000, 0x10), 2, 440), 0);
  // Each request makes two calls, so entries 0 and 1 belong to the WAV and 2 and 3 to the VOC.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].first, 51);
  EXPECT_EQ(calls[0].second.al(), 3);
  EXPECT_EQ(calls[0].second.dx, 0x2000);
  EXPECT_EQ(calls[1].first, 53);
  // AL is 0 here, whereas kv_poly_retune sends 1 to the same service; the first number goes in BH,
  // so 3 becomes 0x0300.
  EXPECT_EQ(calls[1].second.al(), 0);
  EXPECT_EQ(calls[1].second.bx, 0x0300);
  EXPECT_EQ(calls[1].second.dx, 57);
  EXPECT_EQ(calls[2].first, 65);
  EXPECT_EQ(calls[3].second.dx, 440);
}

TEST_F(CallGateTest, DriverReleaseClosesTheDspFirst) {
  std::vector<int> order;
  driver().set_service(4, [&](Regs&) { order.push_back(4); });
  driver().set_service(37, [&](Regs&) { order.push_back(37); });
  kv_driver_release();
  // Comparing the whole vector also proves that each of the two services ran exactly once.
  EXPECT_EQ(order, (std::vector<int>{4, 37}));
}

}  // namespace
