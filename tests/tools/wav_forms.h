#pragma once
// WAV files in the forms programs of today write them, built byte by byte:
// any sample width, integer or float, any number of channels, the
// EXTENSIBLE format chunk, and chunks before or after the data.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace kova::test {

struct WavForm {
  std::uint32_t rate = 44100;
  unsigned bits = 16;
  unsigned channels = 1;
  bool is_float = false;
  bool extensible = false;
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> before, after;  // extra chunks around the data
};

inline void append_le(std::vector<std::uint8_t>& b, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
inline void append_id(std::vector<std::uint8_t>& b, const std::string& id) {
  for (char c : id) b.push_back(std::uint8_t(c));
}
inline void append_chunk(std::vector<std::uint8_t>& b, const std::string& id,
                         const std::vector<std::uint8_t>& body) {
  append_id(b, id);
  append_le(b, body.size(), 4);
  for (std::uint8_t x : body) b.push_back(x);
  if (body.size() & 1) b.push_back(0);
}

// One sample of -1.0 .. +1.0 in the form's encoding, appended.
inline void append_sample(std::vector<std::uint8_t>& b, const WavForm& f, double v) {
  if (f.is_float) {
    float x = float(v);
    std::uint32_t u;
    std::memcpy(&u, &x, 4);
    append_le(b, u, 4);
  } else if (f.bits == 8) {
    b.push_back(std::uint8_t(std::lround(128.0 + v * 127.0)));
  } else {
    const double full = std::ldexp(1.0, int(f.bits) - 1) - 1.0;
    append_le(b, std::uint64_t(std::int64_t(std::llround(v * full))), int(f.bits / 8));
  }
}

// `samples` (one channel, repeated on every channel) in the form.
inline std::vector<std::uint8_t> wav_of(const WavForm& f, const std::vector<double>& samples) {
  std::vector<std::uint8_t> fmt;
  const unsigned frame = f.channels * f.bits / 8;
  append_le(fmt, f.extensible ? 0xFFFE : (f.is_float ? 3 : 1), 2);
  append_le(fmt, f.channels, 2);
  append_le(fmt, f.rate, 4);
  append_le(fmt, std::uint64_t(f.rate) * frame, 4);
  append_le(fmt, frame, 2);
  append_le(fmt, f.bits, 2);
  if (f.extensible) {
    append_le(fmt, 22, 2);                       // extension size
    append_le(fmt, f.bits, 2);                   // valid bits
    append_le(fmt, f.channels == 2 ? 3 : 4, 4);  // channel mask
    const std::uint8_t guid[16] = {
        std::uint8_t(f.is_float ? 3 : 1), 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    for (std::uint8_t x : guid) fmt.push_back(x);
  }
  std::vector<std::uint8_t> data;
  for (double v : samples)
    for (unsigned c = 0; c < f.channels; ++c) append_sample(data, f, v);
  std::vector<std::uint8_t> body;
  append_id(body, "WAVE");
  append_chunk(body, "fmt ", fmt);
  for (const auto& [id, bytes] : f.before) append_chunk(body, id, bytes);
  append_chunk(body, "data", data);
  for (const auto& [id, bytes] : f.after) append_chunk(body, id, bytes);
  std::vector<std::uint8_t> file;
  append_id(file, "RIFF");
  append_le(file, body.size(), 4);
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// A sine of `hz` at `level` for `seconds` at `rate`.
inline std::vector<double> tone(double hz, std::uint32_t rate, double seconds, double level = 0.6) {
  std::vector<double> s(std::size_t(seconds * rate));
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = level * std::sin(2.0 * M_PI * hz * double(i) / rate);
  return s;
}

// A LIST chunk as ffmpeg writes one before the data: INFO, the encoder's name.
inline std::vector<std::uint8_t> list_info() {
  std::vector<std::uint8_t> b;
  append_id(b, "INFO");
  append_chunk(b, "ISFT", {'L', 'a', 'v', 'f', '5', '9', '.', '2', '7', 0});
  return b;
}

}  // namespace kova::test
