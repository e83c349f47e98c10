// WAV voices: the header fields the driver takes, from memory and from disk.
#include <gtest/gtest.h>

#include "support/sb_fixture.h"

namespace kova {
namespace {

using test::Bytes;
using test::sound_bytes;
using test::wav_file;

class Wav : public test::SbFixture {};

TEST_F(Wav, TimeConstantsOfCommonRates) {
  struct Case {
    std::uint32_t rate;
    std::uint8_t tc;
  };
  for (Case c : {Case{8000, 131}, Case{11025, 166}, Case{22050, 211}}) {
    SCOPED_TRACE(c.rate);
    dsp().clear_log();
    Bytes data = sound_bytes(3000, std::uint8_t(c.tc));
    EXPECT_EQ(kv_wav_start_image(put_image(wav_file(c.rate, data))), 0);
    ASSERT_TRUE(step_until_done(2));
    ASSERT_FALSE(dsp().blocks().empty());
    EXPECT_EQ(dsp().blocks()[0].time_constant, c.tc);
    Bytes p = dsp().played();
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 3000), data);
  }
}

TEST_F(Wav, AnImageIsOpenedAsHeaderPlusDataAndBoundedToOneAsset) {
  kv_wav_start_image(put_image(wav_file(11025, sound_bytes(20000))));
  EXPECT_EQ(d.assets().current_entry().size, 20044u);
  kv_voice_halt();
  dsp().clear_log();
  // A data size the 16-bit asset size cannot hold is cut to 65535 bytes.
  Bytes big = sound_bytes(70000);
  kv_wav_start_image(put_image(wav_file(22050, big), 0x4000));
  EXPECT_EQ(d.assets().current_entry().size, 65535u);
  ASSERT_TRUE(step_until_done(5));
  EXPECT_EQ(played_sound(), Bytes(big.begin(), big.begin() + 65491));
}

TEST_F(Wav, RatesBelow16HzAreRefused) {
  EXPECT_EQ(kv_wav_start_image(put_image(wav_file(15, sound_bytes(100)))), -1);
  EXPECT_EQ(kv_voice_busy(), 0);
  EXPECT_TRUE(dsp().blocks().empty());
  dir.write("SLOW.WAV", wav_file(0, sound_bytes(100)));
  EXPECT_EQ(kv_wav_stream_file("SLOW.WAV"), -1);
}

TEST_F(Wav, MissingFileAnswers0xFFFF) {
  EXPECT_EQ(kv_wav_stream_file("NONE.WAV"), -1);
  EXPECT_EQ(kv_voc_stream_file("NONE.VOC"), -1);
  EXPECT_EQ(kv_raw_stream_file("NONE.RAW", 11025, 0), -1);
}

}  // namespace
}  // namespace kova
