// VOC voices from memory images, observed in the ring and in what the DSP
// played.
#include <gtest/gtest.h>

#include "support/sb_fixture.h"

namespace kova {
namespace {

using test::Bytes;
using test::sound_bytes;
using test::voc_block;
using test::voc_file;
using test::voc_silence;
using test::voc_sound;

class Voice : public test::SbFixture {
 protected:
  Bytes played_prefix(std::size_t n) {
    const Bytes& p = dsp().played();
    return Bytes(p.begin(), p.begin() + long(std::min(n, p.size())));
  }
};

TEST_F(Voice, OneThousandByteBlockPlaysThenTheTerminatorEndsIt) {
  Bytes data = sound_bytes(1000);
  EXPECT_EQ(kv_voc_start_image(put_image(voc_file({voc_sound(166, 0, data)}))), 0);
  Bytes r = ring();
  EXPECT_EQ(Bytes(r.begin(), r.begin() + 1000), data);
  EXPECT_EQ(Bytes(r.begin() + 1000, r.end()), Bytes(1048, 0x80));
  EXPECT_EQ(kv_voice_busy(), 1);
  ASSERT_TRUE(step_until_done(2));
  EXPECT_EQ(played_prefix(1000), data);
  std::size_t played = dsp().played().size();
  EXPECT_LT(played, 1000u + 2048u) << "halted within a lap of the end";
  for (std::size_t i = 1000; i < played; ++i) ASSERT_EQ(dsp().played()[i], 0x80);
  idle(0.5);
  EXPECT_EQ(dsp().played().size(), played) << "the DSP is halted";
  EXPECT_EQ(dsp().underruns(), 0u);
  EXPECT_EQ(dsp().time_constant(), 166);
}

TEST_F(Voice, SilenceBlockFillsTheRingWithTheSilenceOfThePackMode) {
  struct Case {
    std::uint8_t pack, silence, command;
  };
  for (Case c : {Case{0, 0x80, 0x14}, Case{1, 0x00, 0x75}}) {
    SCOPED_TRACE(int(c.pack));
    dsp().clear_log();
    kv_voc_start_image(put_image(voc_file({voc_sound(166, c.pack, sound_bytes(300)), voc_silence(3000, 156)})));
    bool seen = false;
    while (kv_voice_busy()) {
      kv_voice_step();
      if (dg().block_state == 0x0C && !seen) {
        seen = true;
        EXPECT_EQ(ring(), Bytes(2048, c.silence));
        EXPECT_EQ(dsp().blocks().back().command, c.command);
        EXPECT_EQ(dsp().blocks().back().time_constant, 156);
      }
      idle(0.002);
    }
    EXPECT_TRUE(seen);
  }
}

TEST_F(Voice, ExtendedBlockIsSkippedAndTheNextBlocksTimeConstantGoverns) {
  Bytes data = sound_bytes(500);
  kv_voc_start_image(put_image(voc_file({voc_block(8, Bytes{0x00, 0x40, 0x00, 0x00}), voc_sound(211, 0, data)})));
  ASSERT_TRUE(step_until_done(2));
  ASSERT_EQ(dsp().blocks().size(), 1u);
  EXPECT_EQ(dsp().blocks()[0].time_constant, 211);
  EXPECT_EQ(played_prefix(500), data);
}

TEST_F(Voice, BlocksThatEndTheVoice) {
  struct Case {
    const char* what;
    Bytes block;
  };
  const Case cases[] = {
      {"marker", voc_block(4, Bytes{1, 0})},
      {"text", voc_block(5, Bytes{'h', 'i', 0})},
      {"repeat", voc_block(6, Bytes{2, 0})},
      {"end of repeat", voc_block(7, Bytes{})},
      {"type 10", voc_block(10, Bytes{1, 2, 3})},
      // 0x0C is also the state of a silence running: as a block type it ends the voice.
      {"type 12", voc_block(12, Bytes{0x80, 0x80})},
      {"type 255", voc_block(255, Bytes{})},
      {"type 1 shorter than its two header bytes", voc_block(1, Bytes{166})},
      {"type 1 with a pack mode the DSP has no command for", voc_sound(166, 4, sound_bytes(50))},
      {"type 9 shorter than its sixteen header bytes", voc_block(9, Bytes(10, 0))},
      {"type 9 at a rate below 16 Hz", voc_block(9, Bytes{15, 0, 0, 0, 8, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dsp().clear_log();
    Bytes after = sound_bytes(100, 9);
    EXPECT_EQ(kv_voc_start_image(put_image(voc_file({c.block, voc_sound(166, 0, after)}))), 0);
    EXPECT_EQ(kv_voice_busy(), 0) << "ended at once";
    EXPECT_TRUE(dsp().blocks().empty());
  }
}

TEST_F(Voice, MarkerAfterSoundEndsTheVoiceAtTheBoundary) {
  kv_voc_start_image(put_image(voc_file(
      {voc_sound(166, 0, sound_bytes(300)), voc_block(4, Bytes{1, 0}), voc_sound(166, 0, sound_bytes(300, 5))})));
  ASSERT_TRUE(step_until_done(2));
  EXPECT_EQ(dsp().blocks().size(), 1u);
  EXPECT_EQ(played_sound(), sound_bytes(300));
}

TEST_F(Voice, ContinuationAndType9BlocksPlayTheirData) {
  Bytes a = sound_bytes(700, 1), b = sound_bytes(400, 2), c = sound_bytes(300, 3);
  // The published 12-byte header (22050 Hz, 8 bits, mono, PCM); the driver
  // takes 16, so the first 4 data bytes are not played.
  Bytes type9{0x22, 0x56, 0, 0, 8, 1, 0, 0, 0, 0, 0, 0};
  Bytes lost{1, 2, 3, 4};
  type9.insert(type9.end(), lost.begin(), lost.end());
  type9.insert(type9.end(), c.begin(), c.end());
  kv_voc_start_image(put_image(voc_file({voc_sound(166, 0, a), voc_block(2, b), voc_block(9, type9)})));
  ASSERT_TRUE(step_until_done(3));
  Bytes expect = a;
  expect.insert(expect.end(), b.begin(), b.end());
  expect.insert(expect.end(), c.begin(), c.end());
  EXPECT_EQ(played_sound(), expect);
  ASSERT_EQ(dsp().blocks().size(), 3u);
  EXPECT_EQ(dsp().blocks()[1].time_constant, 166) << "a type-2 block keeps the rate";
  EXPECT_EQ(dsp().blocks()[2].time_constant, 211);
}

TEST_F(Voice, AnImageIsReadNoFurtherThan65280Bytes) {
  Bytes data = sound_bytes(70000);
  Bytes image = voc_file({voc_sound(233, 0, data)});
  kv_voc_start_image(put_image(image, 0x4000));
  ASSERT_TRUE(step_until_done(3));
  EXPECT_EQ(played_sound(), Bytes(data.begin(), data.begin() + (65280 - 26 - 6)));
}

TEST_F(Voice, WithoutPollsTheRingRepeats) {
  Bytes data = sound_bytes(5000);
  kv_voc_start_image(put_image(voc_file({voc_sound(206, 0, data)})));
  idle(0.25);  // 5000 samples at 20000 Hz
  Bytes p = dsp().played();
  ASSERT_GE(p.size(), 4096u);
  EXPECT_EQ(Bytes(p.begin(), p.begin() + 2048), Bytes(data.begin(), data.begin() + 2048));
  EXPECT_EQ(Bytes(p.begin() + 2048, p.begin() + 4096), Bytes(data.begin(), data.begin() + 2048));
  EXPECT_EQ(dsp().underruns(), p.size() - 2048);
}

TEST_F(Voice, StartStopsTheSampleMixerFirst) {
  d.output_flags = 0x2C;
  kv_voc_start_image(put_image(voc_file({voc_sound(166, 0, sound_bytes(100))})));
  EXPECT_EQ(d.output_flags, 0x0C);
}

TEST_F(Voice, HaltStopsTheDspAndMasksTheChannel) {
  kv_voc_start_image(put_image(voc_file({voc_sound(166, 0, sound_bytes(5000))})));
  idle(0.05);
  kv_voice_halt();
  EXPECT_EQ(kv_voice_busy(), 0);
  EXPECT_FALSE(pc.dma().ready(1));
  std::size_t n = dsp().played().size();
  idle(0.2);
  EXPECT_EQ(dsp().played().size(), n);
}

}  // namespace
}  // namespace kova
