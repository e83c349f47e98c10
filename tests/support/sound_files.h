#pragma once
// Sound images built byte by byte, as a program holds them in memory or
// finds them on disk: 8-bit mono RIFF WAVE files and Creative Voice Files
// with chosen blocks.
#include <cstdint>
#include <string>
#include <vector>

namespace kova::test {

using Bytes = std::vector<std::uint8_t>;

namespace sound_files {
inline void put16(Bytes& b, std::uint32_t v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}
inline void put32(Bytes& b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
// Byte by byte: GCC 12 takes an insert of a string's range into the vector
// for an overflow.
inline void put_text(Bytes& b, const std::string& s) {
  for (char c : s) b.push_back(std::uint8_t(c));
}
inline void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
}  // namespace sound_files

// The canonical 44-byte RIFF WAVE header (PCM, mono, 8 bits) and the samples.
inline Bytes wav_file(std::uint32_t rate, const Bytes& samples) {
  using namespace sound_files;
  Bytes b;
  put_text(b, "RIFF");
  put32(b, 36 + std::uint32_t(samples.size()));
  put_text(b, "WAVEfmt ");
  put32(b, 16);
  put16(b, 1);  // PCM
  put16(b, 1);  // mono
  put32(b, rate);
  put32(b, rate);  // bytes per second
  put16(b, 1);     // bytes per sample frame
  put16(b, 8);
  put_text(b, "data");
  put32(b, std::uint32_t(samples.size()));
  append(b, samples);
  return b;
}

// The 26-byte VOC file header (version 1.10, data from offset 26).
inline Bytes voc_header() {
  using namespace sound_files;
  Bytes b;
  put_text(b, "Creative Voice File\x1A");
  put16(b, 26);
  put16(b, 0x010A);
  put16(b, std::uint16_t(~0x010A + 0x1234));  // the version's check word
  return b;
}

// A block: type, 24-bit length, body.
inline Bytes voc_block(std::uint8_t type, const Bytes& body) {
  Bytes b;
  b.reserve(4 + body.size());
  b.push_back(type);
  const std::uint32_t n = std::uint32_t(body.size());
  b.push_back(std::uint8_t(n));
  b.push_back(std::uint8_t(n >> 8));
  b.push_back(std::uint8_t(n >> 16));
  sound_files::append(b, body);
  return b;
}

// Type 1: time constant, pack, sound data.
inline Bytes voc_sound(std::uint8_t time_constant, std::uint8_t pack, const Bytes& data) {
  Bytes body{time_constant, pack};
  sound_files::append(body, data);
  return voc_block(1, body);
}

// Type 3: a count of silent bytes and their time constant.
inline Bytes voc_silence(std::uint16_t count, std::uint8_t time_constant) {
  return voc_block(3, Bytes{std::uint8_t(count), std::uint8_t(count >> 8), time_constant});
}

// Type 5: a zero-terminated text.
inline Bytes voc_text(const std::string& text) {
  Bytes body;
  sound_files::put_text(body, text);
  body.push_back(0);
  return voc_block(5, body);
}

// The whole file: header, the blocks in order, and a terminator when asked.
inline Bytes voc_file(const std::vector<Bytes>& blocks, bool terminator = true) {
  Bytes b = voc_header();
  for (const Bytes& block : blocks) sound_files::append(b, block);
  if (terminator) b.push_back(0);
  return b;
}

// The same blocks appended to an image under construction: unpacked sound,
// text, and the terminator.
inline void voc_sound(Bytes& image, std::uint8_t time_constant, const Bytes& samples) {
  sound_files::append(image, voc_sound(time_constant, 0, samples));
}
inline void voc_text(Bytes& image, const std::string& text) { sound_files::append(image, voc_text(text)); }
inline void voc_end(Bytes& image) { image.push_back(0); }

// Samples 0, 1, 2, ... wrapping at 256: every value tells where it came from.
inline Bytes ramp(std::size_t n, std::uint8_t first = 0) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = std::uint8_t(first + i);
  return b;
}

// n sample bytes of a fixed pattern that never holds the silence value 0x80.
inline Bytes sound_bytes(std::size_t n, std::uint8_t seed = 0) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t v = std::uint8_t((i * 37 + seed * 11 + (i >> 8) * 5) & 0xFF);
    b[i] = v == 0x80 ? 0x81 : v;
  }
  return b;
}

}  // namespace kova::test
