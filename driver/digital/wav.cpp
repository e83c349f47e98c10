// WAV voices: the canonical 44-byte RIFF header read into wav_header, then
// the sample data streamed like a VOC block's (services 58 and 59).
#include "driver/digital/digital.h"
#include "driver/frame/driver.h"

namespace kova::driver {

void Digital::register_wav() {
  d_.set_service(KvService::kWavStartImage, [this](Regs& r) { play_wav(r, true); });
  d_.set_service(KvService::kWavStreamFile, [this](Regs& r) { play_wav(r, false); });
}

void Digital::play_wav(Regs& r, bool from_image) {
  Memory& mem = d_.memory();
  if (!begin_voice(r)) return;
  FarPtr source(r.es, r.di);
  if (from_image) {
    source = normalize_far(source);
    // The image is the header and its data; a data size that would not fit
    // a 65535-byte asset is cut to what one holds.
    std::uint32_t size = mem.read32(source + 40) + kWavHeaderBytes;
    source_open_image(source, std::uint16_t(size < 0xFFFF ? size : 0xFFFF));
  } else if (!source_open_name(source)) {
    r.ax = kServiceFailed;
    return;
  }
  source_read(wav_header, kWavHeaderBytes);
  block_remaining = mem.read32(wav_header + 40);
  pack_mode = 0;
  std::uint16_t rate = mem.read16(wav_header + 24);
  if (rate < 16) {  // no time constant below 16 Hz
    r.ax = kServiceFailed;
    return;
  }
  time_constant = time_constant_for(rate);
  fill_offset = 0;
  fill_count = kRingBytes;
  block_state = 2;
  ring_data = 0;
  voice_fill();  // the ring is not blanked first
  voice_active = 1;
  dma_start();
  r.ax = 0;
}

}  // namespace kova::driver
