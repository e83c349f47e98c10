#include "driver/poly/poly.h"

#include <algorithm>

#include "driver/frame/driver.h"
#include "driver/poly/pitch.h"

namespace kova::driver {

namespace {

// Header fields of a WAV image as the mixer reads them (byte offsets from
// the image's first byte, little-endian words).
constexpr std::uint16_t kWavPlayMode = 0x12;    // high half of the format chunk's length
constexpr std::uint16_t kWavRate = 0x18;        // low word of the sample rate
constexpr std::uint16_t kWavDataLength = 0x28;  // data chunk's length (32 bits)
constexpr std::uint16_t kWavLoopStart = 0x2C;
constexpr std::uint16_t kWavLoopEnd = 0x2E;

// ... and of a VOC image whose first block is a sound block.
constexpr std::uint16_t kVocBlockLength = 0x1B;  // 24 bits
constexpr std::uint16_t kVocTimeConstant = 0x1E;
constexpr std::uint16_t kVocLoopFlag = 0x20;
constexpr std::uint16_t kVocLoopStart = 0x22;
constexpr std::uint16_t kVocLoopEnd = 0x24;
constexpr std::uint32_t kVocDataStart = 0x1E;  // the block's length counts from here
// Above this the rate 1000000 / (256 - tc) no longer fits a word.
constexpr std::uint8_t kVocHighestTimeConstant = 240;

constexpr std::uint16_t kXmsMoveFunction = 0x0B00;

bool channel_ok(unsigned c) { return c < unsigned(kPolyChannels); }

}  // namespace

void Poly::init() {
  caches_ = d_.data_alloc(kPolyChannels * kPolyCacheBytes, 16);
  header_buffer_ = d_.data_alloc(kPolyHeaderBytes, 16);
  d_.set_service(KvService::kPolyVolume, [this](Regs& r) { volume(r); });
  d_.set_service(KvService::kPolyBegin, [this](Regs& r) { begin(r); });
  d_.set_service(KvService::kPolyLoadWav, [this](Regs& r) { load(r, false); });
  d_.set_service(KvService::kPolyEnd, [this](Regs& r) { end(r); });
  d_.set_service(KvService::kPolyTrigger, [this](Regs& r) { trigger(r); });
  d_.set_service(KvService::kPolySounding, [this](Regs& r) {
    unsigned c = r.al();
    r.ax = channel_ok(c) ? std::uint16_t(channels_[c].active) : 0;
  });
  d_.set_service(KvService::kPolyLoadVoc, [this](Regs& r) { load(r, true); });
  d_.set_service(KvService::kPolyFinish, [this](Regs& r) {
    if (channel_ok(r.bx)) channels_[r.bx].play_mode = 2;
  });
  d_.set_service(KvService::kPolySilence, [this](Regs& r) {
    if (channel_ok(r.bx)) channels_[r.bx].active = 0;
  });
}

void Poly::volume(Regs& r) {
  if (!channel_ok(r.bx)) {
    r.ax = kServiceFailed;
    return;
  }
  channels_[r.bx].volume = r.al() & 63;
  r.ax = channels_[r.bx].volume;
}

void Poly::begin(Regs& r) {
  Digital& dig = d_.digital();
  // Without a detected DSP there is no ring to fill and no transfer to start.
  if (!dig.detected()) {
    r.ax = kServiceFailed;
    return;
  }
  // A voice or a recording that still runs would go on writing (or
  // draining) the ring, and a recording would make the start below record:
  // the mixer takes the transfer over from it first.
  dig.voice_stop();
  d_.memory().fill(dig.ring_ptr.linear(), kSilentSample, kRingBytes);
  dig.time_constant = kMixTimeConstant;
  dig.pack_mode = 0;
  dig.dma_start();
  d_.output_flags |= output_flag::kPolyRunning;
  r.ax = 0;
}

void Poly::end(Regs& r) {
  d_.digital().voice_stop();
  // A quarter of a second for the card to come to rest after the halt.
  // Timer ticks taken meanwhile only defer the background work, which then
  // finds the mixer stopped.
  d_.timer().wait_ticks(4);
  d_.output_flags = std::uint8_t(d_.output_flags & ~output_flag::kPolyRunning);
  r.ax = 0;
}

void Poly::unload(SampleChannel& ch) {
  ch.source = ImageSource::kNone;
  ch.active = 0;
}

bool Poly::locate_image(SampleChannel& ch, const Regs& r, Image& image) {
  Memory& mem = d_.memory();
  if (r.dx != 0) {
    std::uint32_t linear = FarPtr(r.dx, r.di).linear();
    ch.image_base = std::uint16_t(linear >> 4);
    image.base_skew = std::uint16_t(linear & 0xF);
    image.header = FarPtr(std::uint16_t(linear >> 4), std::uint16_t(linear & 0xF));
    ch.source = ImageSource::kConventional;
    return true;
  }
  ch.image_base = 0;
  ch.xms_asset = r.di;
  XmsBlock& xms = d_.xms();
  std::uint16_t asset = r.di;
  if (xms.xms_handle == kNoXmsBlock || xms.xms_entry.is_null() || asset == 0 || asset > xms.xms_count) {
    return false;  // not a number service 73 handed out
  }
  image.bytes = xms.xms_offsets[asset + 1] - xms.xms_offsets[asset];
  image.header = header_buffer_;
  // Bytes past a short asset read as 0; the move itself takes even lengths.
  mem.fill(header_buffer_.linear(), 0, kPolyHeaderBytes);
  std::uint32_t length = std::min<std::uint32_t>(kPolyHeaderBytes, (image.bytes + 1) & ~1u);
  xms_read(xms.xms_offsets[asset], header_buffer_, length);
  if (image.bytes < kPolyHeaderBytes) {
    mem.fill(header_buffer_.linear() + image.bytes, 0, kPolyHeaderBytes - image.bytes);
  }
  ch.source = ImageSource::kXms;
  return true;
}

void Poly::xms_read(std::uint32_t block_offset, FarPtr dest, std::uint32_t length) {
  if (length == 0) return;
  XmsBlock& xms = d_.xms();
  if (xms.xms_handle == kNoXmsBlock || xms.xms_entry.is_null()) return;
  Memory& mem = d_.memory();
  FarPtr move = xms.xms_move;
  mem.write32(move + xms_move_field::kLength, length);
  mem.write16(move + xms_move_field::kSourceHandle, xms.xms_handle);
  mem.write32(move + xms_move_field::kSourceOffset, block_offset);
  mem.write16(move + xms_move_field::kDestHandle, 0);
  mem.write_far(move + xms_move_field::kDestOffset, dest);
  Regs r;
  r.ax = kXmsMoveFunction;
  r.si = move.offset;
  xms.xms_call(r);  // a failed move leaves the destination as it was
}

void Poly::clamp_to_image(SampleChannel& ch, std::uint64_t extent) {
  if (extent == 0) {
    unload(ch);
    return;
  }
  // Positions are words: an image is addressed up to 65535 bytes from its base.
  auto limit = std::uint16_t(std::min<std::uint64_t>(extent, 0xFFFF));
  ch.image_limit = limit;
  ch.end_position = std::min(ch.end_position, limit);
  ch.loop_end = std::min(ch.loop_end, limit);
  ch.loop_start = std::min<std::uint16_t>(ch.loop_start, std::uint16_t(limit - 1));
  ch.cache_valid = false;
}

void Poly::load(Regs& r, bool voc) {
  if (!channel_ok(r.al())) return;
  SampleChannel& ch = channels_[r.al()];
  Image image;
  if (!locate_image(ch, r, image)) {
    unload(ch);
    return;
  }
  std::uint64_t extent = voc ? read_voc_fields(ch, image) : read_wav_fields(ch, image);
  if (extent == 0) {
    unload(ch);
    return;
  }
  if (ch.source == ImageSource::kXms) extent = image.bytes;  // the asset's own size is known
  clamp_to_image(ch, extent);
}

std::uint64_t Poly::read_wav_fields(SampleChannel& ch, const Image& image) {
  const Memory& mem = d_.memory();
  FarPtr h = image.header;
  ch.play_mode = mem.read16(h + kWavPlayMode);
  ch.sample_rate = mem.read16(h + kWavRate);
  std::uint32_t data_length = mem.read32(h + kWavDataLength);
  ch.end_position = std::uint16_t(data_length);
  ch.loop_start = mem.read16(h + kWavLoopStart);
  ch.loop_end = mem.read16(h + kWavLoopEnd);
  return image.base_skew + kWavHeaderBytes + std::uint64_t(data_length);
}

std::uint64_t Poly::read_voc_fields(SampleChannel& ch, const Image& image) {
  const Memory& mem = d_.memory();
  FarPtr h = image.header;
  std::uint8_t tc = mem.read8(h + kVocTimeConstant);
  if (tc > kVocHighestTimeConstant) return 0;  // no rate a word can hold: left unloaded
  std::uint32_t block_length =
      mem.read16(h + kVocBlockLength) | (std::uint32_t(mem.read8(h + kVocBlockLength + 2)) << 16);
  ch.end_position = std::uint16_t(block_length - 64);
  ch.sample_rate = std::uint16_t(1000000u / (256u - tc));
  bool looping = mem.read16(h + kVocLoopFlag) == 1;
  ch.play_mode = looping ? 1 : 0;
  if (looping) {
    ch.loop_start = mem.read16(h + kVocLoopStart);
    ch.loop_end = mem.read16(h + kVocLoopEnd);
  }
  ch.position = (std::uint32_t(kPolyStartPosition) << 16) | (ch.position & 0xFFFF);
  return image.base_skew + kVocDataStart + block_length;
}

void Poly::trigger(Regs& r) {
  unsigned c = r.bh();
  if (!channel_ok(c)) {
    r.ax = kServiceFailed;
    return;
  }
  SampleChannel& ch = channels_[c];
  bool start = r.al() == 0;
  if (start) r.ax = std::uint16_t(c);
  // A channel with no image loaded has nothing to start.
  if (start && ch.source == ImageSource::kNone) return;
  ch.pitch_step = pitch_step_for(ch.sample_rate, r.dx);
  if (!start) return;
  ch.position &= 0xFFFF0000u;
  start_channel(int(c));
}

void Poly::start_channel(int c) {
  SampleChannel& ch = channels_[c];
  ch.active = 1;
  ch.position = std::uint32_t(kPolyStartPosition) << 16;
  if (ch.source == ImageSource::kXms) poly_cache_fill(c);
}

}  // namespace kova::driver
