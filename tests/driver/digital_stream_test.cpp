// Voices streamed from disk with the poll in the timer's background work:
// what the DSP played is the files' sample bytes, in order, with no byte
// played stale.
#include <gtest/gtest.h>

#include "support/sb_fixture.h"

namespace kova {
namespace {

using test::Bytes;
using test::sound_bytes;

class Stream : public test::SbFixture {};

TEST_F(Stream, VocFileOfSeveralBlocksPlaysInOrderWithoutUnderruns) {
  Bytes a = sound_bytes(30000, 1), b = sound_bytes(9000, 2), c = sound_bytes(12345, 3);
  dir.write("LONG.VOC", test::voc_file({test::voc_sound(166, 0, a), test::voc_silence(2000, 166),
                                        test::voc_block(2, b), test::voc_sound(211, 0, c)}));
  EXPECT_EQ(kv_voc_stream_file("long.voc"), 0);
  ASSERT_TRUE(autopoll_until_done(10));
  Bytes expect = a;
  expect.insert(expect.end(), b.begin(), b.end());
  expect.insert(expect.end(), c.begin(), c.end());
  EXPECT_EQ(played_sound(), expect);
  EXPECT_EQ(dsp().underruns(), 0u);
}

TEST_F(Stream, WavFilePlaysItsDataWithoutUnderruns) {
  Bytes data = sound_bytes(50000, 4);
  dir.write("TUNE.WAV", test::wav_file(22050, data));
  EXPECT_EQ(kv_wav_stream_file("TUNE.WAV"), 0);
  ASSERT_TRUE(autopoll_until_done(10));
  Bytes p = dsp().played();
  EXPECT_EQ(Bytes(p.begin(), p.begin() + 50000), data);
  for (std::size_t i = 50000; i < p.size(); ++i) ASSERT_EQ(p[i], 0x80);
  EXPECT_EQ(dsp().underruns(), 0u);
}

TEST_F(Stream, ALateProducerIsHeardAsStaleBytes) {
  dir.write("TUNE.WAV", test::wav_file(22050, sound_bytes(50000, 4)));
  kv_wav_stream_file("TUNE.WAV");
  idle(0.2);  // more than a lap (93 ms) without a poll
  EXPECT_GT(dsp().underruns(), 0u);
}

}  // namespace
}  // namespace kova
