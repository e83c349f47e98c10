#pragma once
// The Sound Blaster DSP's three ADPCM decoders (4-bit, 2.6-bit, 2-bit).
//
// Each packed code is a sign bit and a magnitude, taken from the byte's most
// significant bits first: 4-bit packs two codes of 1+3 bits, 2.6-bit packs
// three codes of 1+2, 1+2 and 1+1 bits (the last code's magnitude shifted up
// one place), 2-bit packs four codes of 1+1 bits. The DSP keeps the last
// output sample and a step that adapts to the signal:
//
//   delta  = magnitude * step + step / 2          (x 4 for the 2-bit codes)
//   sample = sample +/- delta, held to 0..255
//   step   halves after a magnitude of 0 (not below 1) and doubles after a
//          magnitude at or above the format's limit (5, 3 and 1; not above 8)
//
// A block "with reference byte" begins with a plain 8-bit sample that
// becomes the decoder's sample, with the step back at 1; a block without
// one goes on from where the previous block left the decoder.
#include <cstdint>

namespace kova {

enum class AdpcmFormat : std::uint8_t { k4Bit, k26Bit, k2Bit };

class AdpcmDecoder {
 public:
  // Output samples that one data byte gives.
  static constexpr int codes_per_byte(AdpcmFormat f) {
    return f == AdpcmFormat::k4Bit ? 2 : f == AdpcmFormat::k26Bit ? 3 : 4;
  }

  void reference(std::uint8_t sample) {
    sample_ = sample;
    step_ = 1;
  }
  // Decodes code number `index` (0 = the most significant) of `byte`.
  std::uint8_t decode(AdpcmFormat format, std::uint8_t byte, int index);

  std::uint8_t sample() const { return sample_; }
  std::uint8_t step() const { return step_; }

 private:
  std::uint8_t sample_ = 0x80;
  std::uint8_t step_ = 1;
};

}  // namespace kova
