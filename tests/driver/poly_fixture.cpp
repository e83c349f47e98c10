#include "poly_fixture.h"

namespace kova::test {

namespace {
void set16(Bytes& v, std::size_t at, std::uint16_t w) {
  v[at] = std::uint8_t(w);
  v[at + 1] = std::uint8_t(w >> 8);
}
constexpr std::uint16_t kScratchMixSegment = 0x9800;
}  // namespace

Bytes WavImage::bytes() const {
  Bytes v = wav_file(rate, sound);
  set16(v, 18, play_mode);
  if (play_mode == 1 && v.size() >= 48) {
    set16(v, 44, loop_start);
    set16(v, 46, loop_end);
  }
  return v;
}

Bytes VocImage::bytes() const {
  Bytes v = voc_header();
  voc_sound(v, time_constant, sound);
  if (looping && v.size() >= 38) {
    set16(v, 32, 1);
    set16(v, 34, loop_start);
    set16(v, 36, loop_end);
  }
  voc_end(v);
  return v;
}

FarPtr PolyFixture::place(const std::vector<std::uint8_t>& image, std::uint16_t segment) {
  FarPtr p(segment, 0);
  mem().write_block(p.linear(), image.data(), image.size());
  return p;
}

std::uint16_t PolyFixture::load_xms(const std::vector<std::uint8_t>& image, const std::string& name, unsigned kib) {
  if (!xms_ready_) {
    EXPECT_EQ(kv_xms_alloc(kib), 0);
    xms_ready_ = true;
  }
  dir.write(name, image);
  return std::uint16_t(kv_xms_load_asset(name.c_str()));
}

void PolyFixture::sound_wav(int c, FarPtr image, int pitch) {
  kv_gate(51, std::uint16_t(c), 0, image.segment, image.offset);
  kv_gate(53, 0, std::uint16_t(c << 8), std::uint16_t(pitch), 0);
}

void PolyFixture::sound_voc(int c, FarPtr image, int pitch) {
  kv_gate(65, std::uint16_t(c), 0, image.segment, image.offset);
  kv_gate(53, 0, std::uint16_t(c << 8), std::uint16_t(pitch), 0);
}

std::vector<std::uint8_t> PolyFixture::mix(std::uint16_t n) {
  std::uint32_t at = std::uint32_t(kScratchMixSegment) << 4;
  poly().mix_into(mem().ram_span(at, n), n);
  std::vector<std::uint8_t> out(n);
  mem().read_block(at, out.data(), n);
  return out;
}

}  // namespace kova::test
