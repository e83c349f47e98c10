#pragma once
// Digitized sound through the Sound Blaster: detection, the DMA ring and the
// DSP interrupt, voice playback, WAV, raw files, and the mixer chip.
//
//   digital.cpp     set-up: the DMA area, the routines, the service table
//   detect.cpp      services 1, 2, 4, 55; dsp_write, the reset scan, the IRQ probe
//   transfer.cpp    dma_start, record_start, dsp_isr, dma_played_span, halt_transfer, voice_stop
//   voice.cpp       voice_poll, voice_step, voice_fill; services 5-8, 62, 66
//   wav.cpp         services 58, 59
//   raw.cpp         services 60, 61, 63, 69
//   mixer_chip.cpp  services 32-34, 74-76
//
// The DMA area lives in the driver's data area in guest memory, where the
// DMA controller reaches it; the other fields are the driver's own.
#include <cstdint>

#include "pc/machine/regs.h"
#include "pc/memory/far_ptr.h"

namespace kova::driver {

class Driver;

inline constexpr std::uint16_t kDmaAreaBytes = 4096;
inline constexpr std::uint16_t kRingBytes = 2048;
inline constexpr std::uint16_t kWavHeaderBytes = 44;
// An unsigned 8-bit sample at rest.
inline constexpr std::uint8_t kSilentSample = 0x80;

// Physical address of the DMA ring inside a DMA area starting at `area`:
// the area's first half, or its second half when the first would cross a
// 64 KiB page (the 8237 cannot carry into the page register).
std::uint32_t ring_physical(std::uint32_t area);

// Time constant of a sample rate: 256 - floor(1000000 / rate), kept to 8 bits.
std::uint8_t time_constant_for(std::uint16_t rate);

class Digital {
 public:
  explicit Digital(Driver& driver) : d_(driver) {}
  void init();

  // --- detection (detect.cpp) ---
  void dsp_write(std::uint8_t value);
  bool dsp_reset_scan();
  // The line found, or 0.
  std::uint16_t dsp_irq_probe();
  void locate_ring();
  // True after a successful detection whose line has not been released.
  bool detected() const { return line_held_; }

  // --- the transfer engine (transfer.cpp) ---
  // Starts the transfer over the whole ring; false (nothing started) before
  // a successful detection, or for a pack_mode without a DSP command (the
  // voice then ends).
  bool dma_start();
  bool record_start();
  std::uint16_t dma_played_span();
  void voice_stop();

  // --- voices (voice.cpp) ---
  void voice_poll();
  void voice_step();
  void voice_fill();

  // --- fields of detection ---
  std::uint16_t dsp_base = 0x210;
  std::uint16_t dsp_irq = 0;
  std::uint16_t irq_probe_index = 0;
  FarPtr saved_irq_vector;
  std::uint8_t saved_pic_mask = 0;
  std::uint16_t probe_irq_seen = 0;
  std::uint8_t mixer_present = 0;
  std::uint8_t ring_page = 0;
  FarPtr ring_ptr;
  FarPtr dma_area;  // 4096 bytes, every byte kSilentSample at start

  // --- fields of the transfer engine ---
  std::uint8_t time_constant = 0;
  std::uint8_t pack_mode = 0;
  std::uint8_t record_mode = 0;
  std::uint8_t dma_active = 0;
  std::uint16_t ring_last_pos = 0;
  std::uint16_t fill_offset = 0;
  std::uint16_t fill_count = 0;
  std::uint8_t voice_active = 0;

  // --- fields of voice playback ---
  std::uint8_t block_state = 0;
  std::uint32_t block_remaining = 0;
  std::uint16_t ring_data = 0;
  std::uint16_t voice_autopoll = 0;
  FarPtr wav_header;  // 44 bytes
  std::uint16_t record_handle = 0;

  FarPtr probe_isr_address() const { return probe_isr_; }
  FarPtr dsp_isr_address() const { return dsp_isr_; }

  // One entry of the IRQ probe table.
  struct ProbeEntry {
    std::uint16_t line;
    std::uint16_t mask_port;  // 0 ends the table
    std::uint8_t bit;
    std::uint8_t vector;
  };

 private:
  static const ProbeEntry kProbeTable[6];

  void register_detection();
  void register_voice();
  void register_wav();
  void register_raw();
  void register_mixer_chip();

  void detect(Regs& r);  // service 1
  void release();        // service 4
  void restore_line();   // mask and vector of the held line back
  void probe_isr(Regs& r);
  void dsp_isr(Regs& r);
  // dma_active, ring_last_pos, the time constant and channel 1 over the ring.
  void program_ring(std::uint8_t mode);
  void mixer_write(std::uint8_t reg, std::uint8_t value);
  bool pack_has_command() const { return pack_mode <= 3; }

  // Voice source: the driver's one open asset.
  bool source_open_name(FarPtr name);
  bool source_open_image(FarPtr image, std::uint16_t size);
  std::uint16_t source_read(FarPtr dst, std::uint16_t count);
  // Moves the open file's position `bytes` on (the VOC header).
  void source_skip_header(std::uint16_t bytes);
  std::uint8_t silence_value() const { return pack_mode == 0 ? kSilentSample : 0x00; }
  void blank(std::uint16_t offset, std::uint16_t count);
  // A voice start takes the ring over: a running sample mixer stops.
  void take_ring();
  // Reads one byte of the source; false at its end.
  bool source_byte(std::uint8_t& out);
  void start_sound_block();
  // The DSP halted and channel 1 masked, when a transfer runs.
  void halt_transfer();

  // voice_step's work, by what the voice is at (voice.cpp).
  // The transfer halted and the next block's type and length read into
  // block_state and block_remaining; false (the voice stopped) at the
  // terminator or the source's end.
  bool next_block();
  void stream_sound(bool boundary);  // a sound block's data into the ring
  void begin_sound();                // a type-1 block
  void begin_silence();              // a type-3 block
  void skip_extended();              // a type-8 block
  void begin_new_sound();            // a type-9 block

  // The common start of services 5, 6, 58 and 59: interrupts off, refused
  // (AX = 0xFFFF, false) before a detection, the ring taken, the voice stopped.
  bool begin_voice(Regs& r);
  void play_voc(Regs& r, bool from_image);  // services 5 and 6
  void play_wav(Regs& r, bool from_image);  // services 58 and 59
  void raw_capture(Regs& r);                // 60
  void raw_capture_step(Regs& r);           // 69
  void raw_capture_end(Regs& r);            // 61
  void raw_stream(Regs& r);                 // 63
  void abandon_recording();

  Driver& d_;
  FarPtr probe_isr_, dsp_isr_;
  FarPtr scratch_;  // small buffer for header bytes that are skipped
  bool line_held_ = false;
};

}  // namespace kova::driver
