#include "fuzz/seeds/formats.h"

#include <algorithm>

#include "assets/bytes.h"

namespace kova::fuzz::seeds {

using assets::ByteWriter;

Bytes midi_file(int format, int division, const std::vector<Bytes>& tracks) {
  ByteWriter w;
  w.text("MThd");
  w.u32be(6);
  w.u16be(unsigned(format));
  w.u16be(unsigned(tracks.size()));
  w.u16be(unsigned(division));
  for (const Bytes& t : tracks) {
    w.text("MTrk");
    w.u32be(std::uint32_t(t.size()));
    w.bytes(t);
  }
  return w.take();
}

Bytes cmf_file(const std::vector<Bytes>& instruments, int ticks_per_second, int ticks_per_quarter,
               const Bytes& music) {
  constexpr unsigned kHeader = 40, kRecord = 16;
  ByteWriter w;
  w.text("CTMF");
  w.u16le(0x0101);
  w.u16le(kHeader);
  w.u16le(unsigned(kHeader + kRecord * instruments.size()));
  w.u16le(unsigned(ticks_per_quarter));
  w.u16le(unsigned(ticks_per_second));
  while (w.size() < 36) w.u8(0);
  w.u16le(unsigned(instruments.size()));
  w.u16le(0);
  for (const Bytes& ins : instruments) {
    w.bytes(ins);
    for (std::size_t i = ins.size(); i < kRecord; ++i) w.u8(0);
  }
  w.bytes(music);
  return w.take();
}

Bytes voc_header() {
  ByteWriter w;
  w.text("Creative Voice File\x1A");
  w.u16le(26);
  w.u16le(0x010A);
  w.u16le(0x1129);
  return w.take();
}

Bytes voc_block(std::uint8_t type, const Bytes& body) {
  ByteWriter w;
  w.u8(type);
  w.u16le(body.size() & 0xFFFF);
  w.u8(unsigned(body.size() >> 16));
  w.bytes(body);
  return w.take();
}

Bytes wav_file(std::uint32_t rate, const Bytes& samples, int channels, int bits) {
  const unsigned frame = unsigned(channels * bits / 8);
  ByteWriter w;
  w.text("RIFF");
  w.u32le(std::uint32_t(36 + samples.size()));
  w.text("WAVEfmt ");
  w.u32le(16);
  w.u16le(1);
  w.u16le(unsigned(channels));
  w.u32le(rate);
  w.u32le(rate * frame);
  w.u16le(frame);
  w.u16le(unsigned(bits));
  w.text("data");
  w.u32le(std::uint32_t(samples.size()));
  w.bytes(samples);
  return w.take();
}

Bytes sbi_file(const std::string& name, const Bytes& instrument) {
  ByteWriter w;
  w.text("SBI\x1A");
  for (std::size_t i = 0; i < 32; ++i) w.u8(i < name.size() ? unsigned(name[i]) : 0);
  w.bytes(instrument);
  while (w.size() < 52) w.u8(0);
  return w.take();
}

Bytes bank_instrument(const Bytes& bank, int p) {
  const std::size_t at = 4 + 16 * std::size_t(p);
  return Bytes(bank.begin() + std::ptrdiff_t(at), bank.begin() + std::ptrdiff_t(at + 11));
}

Bytes wav_samples(const Bytes& wav, std::size_t max) {
  if (wav.size() <= 44) return {};
  const std::size_t n = std::min(wav.size() - 44, max);
  return Bytes(wav.begin() + 44, wav.begin() + 44 + std::ptrdiff_t(n));
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace kova::fuzz::seeds
