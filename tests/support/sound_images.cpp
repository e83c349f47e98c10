#include "support/sound_images.h"

namespace kova::test {

namespace {
void put16(Bytes& b, std::uint32_t v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
void put_text(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
}  // namespace

Bytes wav_image(std::uint32_t rate, const Bytes& samples) {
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

Bytes voc_header() {
  Bytes b;
  put_text(b, "Creative Voice File\x1A");
  put16(b, 26);
  put16(b, 0x010A);
  put16(b, std::uint16_t(~0x010A + 0x1234));  // the version's check word
  return b;
}

Bytes voc_block(std::uint8_t type, const Bytes& body) {
  Bytes b;
  b.reserve(4 + body.size());
  b.push_back(type);
  const std::uint32_t n = std::uint32_t(body.size());
  b.push_back(std::uint8_t(n));
  b.push_back(std::uint8_t(n >> 8));
  b.push_back(std::uint8_t(n >> 16));
  append(b, body);
  return b;
}

Bytes voc_sound(std::uint8_t time_constant, std::uint8_t pack, const Bytes& data) {
  Bytes body{time_constant, pack};
  append(body, data);
  return voc_block(1, body);
}

Bytes voc_silence(std::uint16_t count, std::uint8_t time_constant) {
  return voc_block(3, Bytes{std::uint8_t(count), std::uint8_t(count >> 8), time_constant});
}

Bytes voc_text(const std::string& text) {
  Bytes body;
  put_text(body, text);
  body.push_back(0);
  return voc_block(5, body);
}

Bytes voc_file(const std::vector<Bytes>& blocks, bool terminator) {
  Bytes b = voc_header();
  for (const Bytes& block : blocks) append(b, block);
  if (terminator) b.push_back(0);
  return b;
}

void voc_sound(Bytes& image, std::uint8_t time_constant, const Bytes& samples) {
  append(image, voc_sound(time_constant, 0, samples));
}
void voc_text(Bytes& image, const std::string& text) { append(image, voc_text(text)); }
void voc_end(Bytes& image) { image.push_back(0); }

Bytes ramp(std::size_t n, std::uint8_t first) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = std::uint8_t(first + i);
  return b;
}

Bytes sound_bytes(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t v = std::uint8_t((i * 37 + seed * 11 + (i >> 8) * 5) & 0xFF);
    b[i] = v == 0x80 ? 0x81 : v;
  }
  return b;
}

}  // namespace kova::test
