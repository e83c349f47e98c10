#include "pc/devices/sb/adpcm.h"

namespace kova {

std::uint8_t AdpcmDecoder::decode(AdpcmFormat format, std::uint8_t byte, int index) {
  bool negative;
  int magnitude, limit, scale;
  switch (format) {
    case AdpcmFormat::k4Bit: {
      std::uint8_t code = std::uint8_t(index == 0 ? byte >> 4 : byte & 0x0F);
      negative = (code & 8) != 0;
      magnitude = code & 7;
      limit = 5;
      scale = 1;
      break;
    }
    case AdpcmFormat::k26Bit: {
      // Bits 7-5, 4-2, then 1-0 with the magnitude moved up one place.
      std::uint8_t code = index == 0   ? std::uint8_t(byte >> 5)
                          : index == 1 ? std::uint8_t((byte >> 2) & 7)
                                       : std::uint8_t((byte & 3) << 1);
      negative = (code & 4) != 0;
      magnitude = code & 3;
      limit = 3;
      scale = 1;
      break;
    }
    default: {
      std::uint8_t code = std::uint8_t((byte >> (6 - 2 * index)) & 3);
      negative = (code & 2) != 0;
      magnitude = code & 1;
      limit = 1;
      scale = 4;
      break;
    }
  }
  int delta = (magnitude * step_ + step_ / 2) * scale;
  int s = negative ? int(sample_) - delta : int(sample_) + delta;
  sample_ = std::uint8_t(s < 0 ? 0 : s > 255 ? 255 : s);
  if (magnitude == 0) {
    step_ = std::uint8_t(step_ > 1 ? step_ >> 1 : 1);
  } else if (magnitude >= limit) {
    step_ = std::uint8_t(step_ < 8 ? step_ << 1 : 8);
  }
  return sample_;
}

}  // namespace kova
