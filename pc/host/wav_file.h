#pragma once
// 16-bit PCM WAV files: a streaming writer (an audio sink) and a reader for
// 8- or 16-bit PCM input (DSP microphone signal, analysis in tests).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pc/audio/audio_bus.h"

namespace kova {

class WavWriter : public AudioSink {
 public:
  WavWriter() = default;
  ~WavWriter() override;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Opens `path` for writing mono 16-bit samples at `rate`; false on failure.
  bool open(const std::string& path, int rate, int channels = 1);
  // Writes to a stream the caller opened and closes itself (standard output,
  // a device). A stream that is not a regular file, or that `may_seek`
  // forbids going back in, gets the sizes streaming writers give when the
  // length is unknown (0xFFFFFFFF), and readers read the data to its end.
  bool open(std::FILE* stream, int rate, int channels = 1, bool may_seek = true);
  void write(const std::int16_t* samples, std::size_t count) override;
  // Fixes up the header sizes and closes; false when any write failed.
  bool close();
  bool is_open() const { return file_ != nullptr; }

 private:
  bool start(int rate, int channels, bool may_seek);

  std::FILE* file_ = nullptr;
  bool owns_file_ = true;
  bool seekable_ = true;
  std::uint32_t data_bytes_ = 0;
  bool failed_ = false;
  int rate_channels_[2] = {44100, 1};
};

struct WavData {
  int rate = 0;
  int channels = 0;
  int bits = 0;
  // Samples of the first channel, scaled to -1.0 .. +1.0 (8-bit data is unsigned).
  std::vector<float> samples;
  // The raw sample bytes as stored.
  std::vector<std::uint8_t> raw;
};

// Reads a PCM WAV file; throws std::runtime_error with a clear message on failure.
WavData read_wav_file(const std::string& path);
// Writes mono 16-bit samples in one go; throws on failure.
void write_wav_file(const std::string& path, int rate, const std::vector<std::int16_t>& samples);

}  // namespace kova
