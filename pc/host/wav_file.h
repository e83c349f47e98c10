#pragma once
/// @file
/// 16-bit PCM WAV files: a streaming writer (an audio sink) and a reader for
/// 8- or 16-bit PCM input (DSP microphone signal, analysis in tests).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pc/audio/audio_bus.h"

namespace kova {

/// An audio sink that writes a 16-bit PCM WAV file as the samples come.
/// Hand it to the PC's audio bus (AudioBus::set_sink()) at the bus's rate
/// (AudioBus::host_rate()); before close(), render the bus up to the present
/// (AudioBus::render_until()), since the bus hands samples over in steps and
/// the last ones would be missing.
class WavWriter : public AudioSink {
 public:
  WavWriter() = default;
  ~WavWriter() override;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  /// Opens `path` for writing mono 16-bit samples at `rate`; false on failure.
  bool open(const std::string& path, int rate, int channels = 1);
  /// Writes to a stream the caller opened and closes itself (standard output,
  /// a device). A stream that is not a regular file, or that `may_seek`
  /// forbids going back in, gets the sizes streaming writers give when the
  /// length is unknown (0xFFFFFFFF), and readers read the data to its end.
  bool open(std::FILE* stream, int rate, int channels = 1, bool may_seek = true);
  /// Appends `count` samples (channels interleaved); a failed write makes close() fail.
  void write(const std::int16_t* samples, std::size_t count) override;
  /// Fixes up the header sizes and closes; false when any write failed.
  bool close();
  /// Whether a file is open (between open() and close()).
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

/// A PCM WAV file as read_wav_file() read it.
struct WavData {
  int rate = 0;      ///< samples a second
  int channels = 0;  ///< channels per sample frame
  int bits = 0;      ///< bits per sample: 8 (unsigned) or 16 (signed)
  /// Samples of the first channel, scaled to -1.0 .. +1.0 (8-bit data is unsigned).
  std::vector<float> samples;
  /// The raw sample bytes as stored.
  std::vector<std::uint8_t> raw;
};

/// Reads a PCM WAV file; throws std::runtime_error with a clear message on failure.
WavData read_wav_file(const std::string& path);
/// Writes mono 16-bit samples in one go; throws on failure.
void write_wav_file(const std::string& path, int rate, const std::vector<std::int16_t>& samples);

}  // namespace kova
