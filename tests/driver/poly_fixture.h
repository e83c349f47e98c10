#pragma once
// A virtual PC with the driver started and the DSP detected, and the WAV
// and VOC images the sample mixer reads, placed in guest memory or loaded
// into the driver's XMS block.
#include <string>
#include <vector>

#include "driver/poly/contribution.h"
#include "driver/poly/pitch.h"
#include "support/driver_fixture.h"
#include "support/sound_files.h"

namespace kova::test {

// A 44-byte-header WAV image; `sound` is the data chunk. In the toolkit's
// looping images the play-mode word (offset 18) is 1 and the loop words
// are the first four data bytes (offsets 44 and 46).
struct WavImage {
  std::vector<std::uint8_t> sound;
  std::uint16_t rate = 18181;
  std::uint16_t play_mode = 0;
  std::uint16_t loop_start = 0, loop_end = 0;
  std::vector<std::uint8_t> bytes() const;
};

// A VOC image with one sound block: header, type 1, 24-bit length, the
// time constant and pack byte, then `sound`. A looping image carries the
// flag word 1 and the loop words at offsets 32 to 37 (its first sound bytes).
struct VocImage {
  std::vector<std::uint8_t> sound;
  std::uint8_t time_constant = kova::driver::kMixTimeConstant;
  bool looping = false;
  std::uint16_t loop_start = 0, loop_end = 0;
  std::vector<std::uint8_t> bytes() const;
};

class PolyFixture : public DriverFixture {
 protected:
  PolyFixture() { kv_dsp_detect(); }

  driver::Poly& poly() { return d.poly(); }
  driver::SampleChannel& ch(int c) { return d.poly().channel(c); }

  // Puts an image at segment:0 of the far heap and returns its address.
  FarPtr place(const std::vector<std::uint8_t>& image, std::uint16_t segment = 0x3000);
  // Loads `image` into the XMS block (of `kib`, allocated on first use) as
  // a file asset; returns its asset number.
  std::uint16_t load_xms(const std::vector<std::uint8_t>& image, const std::string& name, unsigned kib = 256);

  // Service 51 / 65 (AL channel, DX:DI image) then 53 (start at `pitch`).
  void sound_wav(int c, FarPtr image, int pitch = 57);
  void sound_voc(int c, FarPtr image, int pitch = 57);

  // The mix engine over `n` output bytes of a scratch buffer.
  std::vector<std::uint8_t> mix(std::uint16_t n);

  // What one channel alone gives for the bytes at these positions.
  static std::uint8_t alone(std::uint8_t sample, int volume = 63) {
    return std::uint8_t(128 + driver::sample_contribution(sample, std::uint8_t(volume)));
  }

 private:
  bool xms_ready_ = false;
};

}  // namespace kova::test
