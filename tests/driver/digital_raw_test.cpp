// Raw sample files: recording the microphone into a DOS file and playing a
// raw file back, observed in the file and in what the DSP played.
#include <gtest/gtest.h>

#include "pc/host/wav_file.h"
#include "support/sb_fixture.h"

namespace kova {
namespace {

using test::Bytes;

class Raw : public test::SbFixture {
 protected:
  explicit Raw(PcConfig c = {}) : SbFixture(std::move(c)) {
    WavData wav;
    wav.rate = 10000;  // the DSP's own rate at time constant 156
    wav.channels = 1;
    wav.bits = 8;
    wav.raw = test::sound_bytes(200000, 7);
    mic = wav.raw;
    dsp().set_microphone(Microphone(wav));
    dsp().cue_microphone();  // the signal starts with the recording
  }
  // Records for `seconds` with a step every 20 ms; the file's bytes.
  Bytes record(const char* name, double seconds) {
    EXPECT_EQ(kv_raw_capture(name, 10000), 0);
    for (int i = 0; i < int(seconds * 50); ++i) {
      idle(0.02);
      EXPECT_EQ(kv_raw_capture_step(), 0);
    }
    EXPECT_EQ(kv_raw_capture_end(), 0);
    return dir.read(name);
  }
  Bytes mic;
};

TEST_F(Raw, RecordingWritesTheMicrophoneSamplesInOrder) {
  Bytes file = record("REC.RAW", 1.0);
  ASSERT_GT(file.size(), 9000u);
  EXPECT_LE(file.size(), 10000u);
  EXPECT_EQ(file, Bytes(mic.begin(), mic.begin() + long(file.size())));
  EXPECT_EQ(dg().record_handle, 0);
  EXPECT_EQ(dsp().underruns(), 0u);
}

TEST_F(Raw, StepsAndBusyWhileRecording) {
  ASSERT_EQ(kv_raw_capture("REC.RAW", 10000), 0);
  EXPECT_EQ(kv_voice_busy(), 1);
  idle(0.05);
  EXPECT_EQ(kv_raw_capture_step(), 0);
  std::size_t size = dir.read("REC.RAW").size();
  EXPECT_EQ(kv_raw_capture_step(), 0);  // the transfer has not moved: nothing written
  EXPECT_EQ(dir.read("REC.RAW").size(), size);
  kv_voice_autopoll(1);
  idle(0.1);  // the background poll leaves a recording alone
  EXPECT_EQ(kv_raw_capture_step(), 0);
  EXPECT_GT(dir.read("REC.RAW").size(), size);
  EXPECT_EQ(kv_raw_capture_end(), 0);
  EXPECT_EQ(kv_voice_busy(), 0);
  EXPECT_EQ(kv_raw_capture_end(), -1) << "no file open any more";
  EXPECT_EQ(kv_raw_capture_step(), -1) << "no recording";
}

TEST_F(Raw, RatesBelow16HzAndPackModesAbove3AreRefused) {
  for (unsigned rate : {0u, 1u, 15u}) {
    EXPECT_EQ(kv_raw_capture("REC.RAW", rate), -1);
    EXPECT_EQ(kv_raw_stream_file("REC.RAW", rate, 0), -1);
  }
  EXPECT_FALSE(dir.exists("REC.RAW"));
  dir.write("A.RAW", test::sound_bytes(100));
  EXPECT_EQ(kv_raw_stream_file("A.RAW", 11025, 4), -1);
  EXPECT_TRUE(dsp().blocks().empty());
}

TEST_F(Raw, RecordedFilePlayedBackWithService63ReproducesIt) {
  Bytes file = record("TAKE.RAW", 0.8);
  ASSERT_GT(file.size(), 4096u);
  ASSERT_EQ(file, Bytes(mic.begin(), mic.begin() + long(file.size())));
  dsp().clear_log();
  EXPECT_EQ(kv_raw_stream_file("TAKE.RAW", 10000, 0), 0);
  ASSERT_TRUE(autopoll_until_done(3));
  Bytes p = dsp().played();
  ASSERT_GE(p.size(), file.size());
  EXPECT_EQ(Bytes(p.begin(), p.begin() + long(file.size())), file);
  EXPECT_EQ(dsp().blocks()[0].time_constant, 156);
}

TEST_F(Raw, PlayingDuringARecordingEndsTheRecordingFirst) {
  dir.write("A.RAW", test::sound_bytes(3000, 3));
  ASSERT_EQ(kv_raw_capture("REC.RAW", 10000), 0);
  idle(0.05);
  kv_raw_capture_step();
  EXPECT_EQ(kv_raw_stream_file("A.RAW", 10000, 0), 0);
  EXPECT_EQ(dg().record_handle, 0);
  EXPECT_EQ(dg().record_mode, 0);
  EXPECT_TRUE(dsp().speaker_on());
  EXPECT_EQ(dsp().blocks().back().command, 0x14);
  ASSERT_TRUE(autopoll_until_done(2));
  EXPECT_EQ(kv_raw_capture_step(), -1);
}

class RawFullDisk : public Raw {
 protected:
  RawFullDisk() : Raw(full_disk()) {}
  static PcConfig full_disk() {
    PcConfig c;
    c.dos_disk_free_bytes = 1000;
    return c;
  }
};

TEST_F(RawFullDisk, AFailedWriteStopsTheRecordingAndTurnsTheSpeakerOn) {
  ASSERT_EQ(kv_raw_capture("REC.RAW", 10000), 0);
  EXPECT_FALSE(dsp().speaker_on());
  int result = 0;
  for (int i = 0; i < 50 && result == 0; ++i) {
    idle(0.02);
    result = kv_raw_capture_step();
  }
  EXPECT_EQ(result, -1);
  EXPECT_EQ(dg().record_handle, 0);
  EXPECT_EQ(kv_voice_busy(), 0);
  EXPECT_TRUE(dsp().speaker_on());
  EXPECT_EQ(dir.read("REC.RAW").size(), 1000u) << "what fitted stays in the file";
}

}  // namespace
}  // namespace kova
