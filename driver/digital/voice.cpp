// Voice playback: the block machine that streams VOC blocks (and the data of
// WAV and raw voices) into the ring behind the transfer; services 5 to 8,
// 62 and 66.
#include "driver/digital/digital.h"
#include "driver/digital/voc.h"
#include "driver/frame/driver.h"

namespace kova::driver {

namespace {
// block_state values besides the VOC block types: a sound block's data
// streaming (the state a type-2 block continues), a silence playing.
constexpr std::uint8_t kStreaming = voc::kSoundContinued;
constexpr std::uint8_t kSilenceRunning = 0x0C;
// What a memory image is read through: an asset of this size.
constexpr std::uint16_t kImageAssetBytes = 0xFF00;

// Sound (1, 2, 9), silence (3) and extended (8) blocks; every other type
// (markers, text, repeats, 10 to 255) ends the voice.
bool plays_or_skips(std::uint8_t type) {
  return type == voc::kSound || type == voc::kSoundContinued || type == voc::kSilence || type == voc::kExtended ||
         type == voc::kSoundNew;
}
}  // namespace

void Digital::register_voice() {
  d_.set_service(KvService::kVocStreamFile, [this](Regs& r) { play_voc(r, false); });
  d_.set_service(KvService::kVocStartImage, [this](Regs& r) { play_voc(r, true); });
  d_.set_service(KvService::kVoiceHalt, [this](Regs&) { voice_stop(); });
  d_.set_service(KvService::kVoiceBusy, [this](Regs& r) { r.ax = voice_active & 1; });
  d_.set_service(KvService::kVoiceAutopoll, [this](Regs& r) { voice_autopoll = r.bl(); });
  d_.set_service(KvService::kVoiceStep, [this](Regs&) { voice_poll(); });
}

void Digital::take_ring() {
  // Two producers never write the ring: a voice start stops the sample mixer.
  d_.output_flags = std::uint8_t(d_.output_flags & ~output_flag::kPolyRunning);
}

void Digital::blank(std::uint16_t offset, std::uint16_t count) {
  d_.memory().fill((ring_ptr + offset).linear(), silence_value(), count);
}

void Digital::voice_fill() {
  std::uint16_t n = fill_count;
  if (block_remaining < n) n = std::uint16_t(block_remaining);
  std::uint16_t got = 0;
  if (n > 0) got = source_read(ring_ptr + fill_offset, n);
  ring_data = std::uint16_t(ring_data + got);
  block_remaining -= got;
}

void Digital::start_sound_block() {
  fill_count = kRingBytes;
  fill_offset = 0;
  block_state = kStreaming;
  voice_fill();
  dma_start();  // ends the voice itself for a pack_mode without a command
}

void Digital::voice_step() {
  voice_active = 1;
  if (fill_count > 0) blank(fill_offset, fill_count);  // the span just played
  const bool boundary = block_remaining == 0 && ring_data == 0;
  // The block is read and fully played: the next block's header.
  if (boundary && !next_block()) return;
  switch (block_state) {
    case kSilenceRunning: block_remaining -= block_remaining < fill_count ? block_remaining : fill_count; break;
    case kStreaming: stream_sound(boundary); break;
    case voc::kSound: begin_sound(); break;
    case voc::kSilence: begin_silence(); break;
    case voc::kExtended: skip_extended(); break;
    case voc::kSoundNew: begin_new_sound(); break;
    default:  // marker, text, repeat and unknown blocks end the voice
      voice_stop();
      break;
  }
}

bool Digital::next_block() {
  halt_transfer();
  std::uint8_t type, len[3];
  if (!source_byte(type) || type == voc::kTerminator) {
    voice_stop();
    return false;
  }
  block_state = type;
  if (!source_byte(len[0]) || !source_byte(len[1]) || !source_byte(len[2])) {
    voice_stop();
    return false;
  }
  block_remaining = std::uint32_t(len[0]) | (std::uint32_t(len[1]) << 8) | (std::uint32_t(len[2]) << 16);
  // The type is checked before it is taken as a state: a type-12 block
  // would otherwise pass for a silence running that no transfer ends.
  if (!plays_or_skips(type)) {
    voice_stop();
    return false;
  }
  return true;
}

void Digital::stream_sound(bool boundary) {
  if (boundary) {
    // A type-2 block right after a halt: its data starts the transfer
    // anew from the ring's start, at the current rate and pack mode.
    start_sound_block();
    return;
  }
  voice_fill();
  if (ring_data < fill_count) {  // all of the block's data has played
    ring_data = 0;
    block_remaining = 0;
  } else {
    ring_data = std::uint16_t(ring_data - fill_count);
  }
}

void Digital::begin_sound() {  // time constant, pack, sound data
  std::uint8_t tc, pack;
  if (block_remaining < 2 || !source_byte(tc) || !source_byte(pack)) {
    voice_stop();
    return;
  }
  time_constant = tc;
  pack_mode = pack;
  block_remaining -= 2;
  start_sound_block();
}

void Digital::begin_silence() {  // count (2 bytes), time constant
  std::uint8_t lo, hi, tc;
  voice_stop();
  voice_active = 1;
  if (!source_byte(lo) || !source_byte(hi) || !source_byte(tc)) {
    voice_stop();
    return;
  }
  block_remaining = std::uint32_t(lo | (hi << 8));
  time_constant = tc;
  blank(0, kRingBytes);
  block_state = kSilenceRunning;
  dma_start();
}

void Digital::skip_extended() {  // skipped; at most 65535 bytes a step
  std::uint32_t n = block_remaining < 0xFFFF ? block_remaining : 0xFFFF;
  std::uint32_t skipped = 0;
  while (skipped < n) {
    std::uint16_t chunk = std::uint16_t(n - skipped < 256 ? n - skipped : 256);
    std::uint16_t got = source_read(scratch_, chunk);
    skipped += got;
    if (got < chunk) break;
  }
  block_remaining -= skipped;
  // A source that ends inside the block could never reach its end.
  if (skipped < n) voice_stop();
}

void Digital::begin_new_sound() {  // rate (2 bytes), pack (1), 13 bytes skipped, then sound data
  std::uint8_t lo, hi, pack;
  if (block_remaining < 16 || !source_byte(lo) || !source_byte(hi)) {
    voice_stop();
    return;
  }
  std::uint16_t rate = std::uint16_t(lo | (hi << 8));
  if (rate < 16 || !source_byte(pack) || source_read(scratch_, 13) != 13) {
    voice_stop();  // no time constant below 16 Hz
    return;
  }
  time_constant = time_constant_for(rate);
  pack_mode = pack;
  block_remaining -= 16;
  start_sound_block();
}

void Digital::voice_poll() {
  if (voice_active != 1) return;
  if (record_mode != 0) return;  // a recording is drained by service 69 alone
  if (block_state == kStreaming || block_state == kSilenceRunning) {
    if (dma_played_span() == 0) return;
  }
  voice_step();
}

bool Digital::begin_voice(Regs& r) {
  d_.machine().cli();
  if (!detected()) {
    r.ax = kServiceFailed;
    return false;
  }
  take_ring();
  voice_stop();
  return true;
}

void Digital::play_voc(Regs& r, bool from_image) {
  if (!begin_voice(r)) return;
  FarPtr source(r.es, r.di);
  if (from_image) {
    source_open_image(source, kImageAssetBytes);
    source_read(ring_ptr, voc::kHeaderBytes);  // overwritten at once by the blanking
  } else {
    if (!source_open_name(source)) {
      r.ax = kServiceFailed;
      return;
    }
    source_skip_header(voc::kHeaderBytes);
  }
  fill_count = kRingBytes;
  fill_offset = 0;
  ring_data = 0;
  block_remaining = 0;
  pack_mode = 0;
  voice_step();
  r.ax = 0;
}

}  // namespace kova::driver
