#pragma once
// Sound images as a program would hold them in memory: a 44-byte RIFF WAVE
// file and a Creative Voice File with chosen blocks.
#include <cstdint>
#include <string>
#include <vector>

namespace kova::test {

using Bytes = std::vector<std::uint8_t>;

inline void put16(Bytes& b, std::uint32_t v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}
inline void put32(Bytes& b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
inline void put_text(Bytes& b, const std::string& s) {
  for (char c : s) b.push_back(std::uint8_t(c));
}

// 8-bit mono PCM WAV: the 44-byte header and the samples.
inline Bytes wav_image(std::uint32_t rate, const Bytes& samples) {
  Bytes b;
  put_text(b, "RIFF");
  put32(b, std::uint32_t(36 + samples.size()));
  put_text(b, "WAVEfmt ");
  put32(b, 16);
  put16(b, 1);  // PCM
  put16(b, 1);  // mono
  put32(b, rate);
  put32(b, rate);
  put16(b, 1);
  put16(b, 8);
  put_text(b, "data");
  put32(b, std::uint32_t(samples.size()));
  b.insert(b.end(), samples.begin(), samples.end());
  return b;
}

// The 26-byte VOC header (data from offset 26, version 1.10).
inline Bytes voc_header() {
  Bytes b;
  put_text(b, "Creative Voice File\x1A");
  put16(b, 26);
  put16(b, 0x010A);
  put16(b, 0x1129);
  return b;
}
// A sound data block (type 1): time constant, pack 0, samples.
inline void voc_sound(Bytes& b, std::uint8_t time_constant, const Bytes& samples) {
  const std::uint32_t length = std::uint32_t(samples.size() + 2);
  b.push_back(1);
  b.push_back(std::uint8_t(length));
  b.push_back(std::uint8_t(length >> 8));
  b.push_back(std::uint8_t(length >> 16));
  b.push_back(time_constant);
  b.push_back(0);
  b.insert(b.end(), samples.begin(), samples.end());
}
// A text block (type 5).
inline void voc_text(Bytes& b, const std::string& text) {
  const std::uint32_t length = std::uint32_t(text.size() + 1);
  b.push_back(5);
  b.push_back(std::uint8_t(length));
  b.push_back(std::uint8_t(length >> 8));
  b.push_back(std::uint8_t(length >> 16));
  put_text(b, text);
  b.push_back(0);
}
inline void voc_end(Bytes& b) { b.push_back(0); }

// Samples 0, 1, 2, ... wrapping at 256: every value tells where it came from.
inline Bytes ramp(std::size_t n, std::uint8_t first = 0) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = std::uint8_t(first + i);
  return b;
}

}  // namespace kova::test
