#include "support/sound_files.h"

#include <cstring>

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
void put_text(Bytes& b, const char* s) { b.insert(b.end(), s, s + std::strlen(s)); }
}  // namespace

Bytes voc_header() {
  Bytes b;
  put_text(b, "Creative Voice File");
  b.push_back(0x1A);
  put16(b, 26);
  put16(b, 0x010A);
  put16(b, std::uint16_t(~0x010A + 0x1234));
  return b;
}

Bytes voc_block(std::uint8_t type, const Bytes& body) {
  Bytes b;
  b.reserve(4 + body.size());
  b.push_back(type);
  std::uint32_t n = std::uint32_t(body.size());
  b.push_back(std::uint8_t(n));
  b.push_back(std::uint8_t(n >> 8));
  b.push_back(std::uint8_t(n >> 16));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Bytes voc_sound(std::uint8_t time_constant, std::uint8_t pack, const Bytes& data) {
  Bytes body{time_constant, pack};
  body.insert(body.end(), data.begin(), data.end());
  return voc_block(1, body);
}

Bytes voc_silence(std::uint16_t count, std::uint8_t time_constant) {
  return voc_block(3, Bytes{std::uint8_t(count), std::uint8_t(count >> 8), time_constant});
}

Bytes voc_file(const std::vector<Bytes>& blocks, bool terminator) {
  Bytes b = voc_header();
  for (const Bytes& blk : blocks) b.insert(b.end(), blk.begin(), blk.end());
  if (terminator) b.push_back(0);
  return b;
}

Bytes wav_file(std::uint32_t rate, const Bytes& data) {
  Bytes b;
  put_text(b, "RIFF");
  put32(b, 36 + std::uint32_t(data.size()));
  put_text(b, "WAVEfmt ");
  put32(b, 16);
  put16(b, 1);
  put16(b, 1);
  put32(b, rate);
  put32(b, rate);
  put16(b, 1);
  put16(b, 8);
  put_text(b, "data");
  put32(b, std::uint32_t(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

Bytes sound_bytes(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t v = std::uint8_t((i * 37 + seed * 11 + (i >> 8) * 5) & 0xFF);
    b[i] = v == 0x80 ? 0x81 : v;
  }
  return b;
}

}  // namespace kova::test
