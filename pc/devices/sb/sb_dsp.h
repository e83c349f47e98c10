#pragma once
// The Sound Blaster's digital sound processor (DSP), 8-bit DMA side.
//
// Ports (base = 0x220 by default, any of 0x210-0x2F0 ...; sb_port in
// sb_ports.h names them):
//   base+0x6  write: reset line. 1 starts a reset, 0 ends it; about 40 us
//             after the line falls the DSP puts 0xAA in its read buffer
//   base+0xA  read: the next byte of the read buffer
//   base+0xC  read: write-buffer status, bit 7 set while the DSP is still
//             busy with the previous byte (a few microseconds after each
//             write, and during a reset); write: command or data byte
//   base+0xE  read: read-buffer status, bit 7 set while a byte waits at
//             base+0xA; the read also acknowledges the 8-bit interrupt
//
// Commands: dsp_command in sb_ports.h, each with the bytes that follow it:
// direct output, 8-bit PCM output and input by DMA, the three ADPCM
// outputs (each with or without a reference byte), silence, the time
// constant, halt and continue, speaker on, off and its status, the
// inverted byte and the version. Any other command is ignored, and takes
// no argument bytes.
//
// Each block raises the interrupt when its last byte has been moved (for
// silence: when its last sample plays). A block started while the previous
// one still has samples to play, or whose command arrives before the
// previous block's next sample slot, continues on the previous block's
// sample grid, so back-to-back blocks play without a gap.
//
// Wiring: the DSP drives the interrupt line and the DMA channel it is
// handed (the card's jumpers choose them, sound_blaster.h) and maps its four
// ports at the base in attach().
//
// Time: nothing is scheduled per byte. The DSP computes the exact time of
// every sample from its block's start and the time constant and catches up
// whenever it is touched (its ports, the DMA controller's ports, a CPU
// write into the watched DMA buffer, the audio bus reading it); one
// scheduler slot brings the block-end interrupt on time. Each sample moves
// its DMA byte at that time, and the sample played becomes the DAC level on
// the audio bus (0 while the speaker is off).
//
// For tests the DSP can log the exact byte stream it played, at its own
// rate, and the blocks it started; the DMA controller counts the bytes it
// fetched that no producer had refreshed since their last lap.
#include <cstdint>
#include <deque>
#include <vector>

#include "pc/devices/dma/dma8237.h"
#include "pc/devices/sb/adpcm.h"
#include "pc/devices/sb/microphone.h"
#include "pc/machine/clock.h"
#include "pc/machine/pic.h"

namespace kova {

class AudioBus;
class IoBus;
class Scheduler;

struct SbDspConfig {
  std::uint16_t base = 0x220;
  std::uint16_t version = 0x0302;  // major in the high byte
};

class SbDsp {
 public:
  // One started block, as the log keeps it.
  struct BlockRecord {
    Ticks start = 0;  // time of its first sample
    std::uint8_t command = 0;
    std::uint32_t length = 0;  // bytes (or silent samples)
    std::uint8_t time_constant = 0;
    std::size_t played_index = 0;  // index of its first sample in played()
  };

  // Throws std::invalid_argument for a base port past 0xFFF0.
  SbDsp(Scheduler& scheduler, AudioBus& audio, IrqLine irq, DmaChannel dma, const SbDspConfig& config);
  SbDsp(const SbDsp&) = delete;
  SbDsp& operator=(const SbDsp&) = delete;
  ~SbDsp();
  // Maps the ports base+6, +A, +C and +E.
  void attach(IoBus& bus);

  const SbDspConfig& config() const { return config_; }
  // The interrupt controller line the DSP drives (a card's IRQ 2 arrives as 9).
  int pic_line() const { return irq_.line(); }
  int audio_source() const { return source_; }
  void set_microphone(Microphone mic) { mic_ = std::move(mic); }
  // Starts the microphone's signal with the first sample of the next input
  // block, as a person starts the tape when the recording starts, instead
  // of at the time it was given.
  void cue_microphone() { mic_cued_ = true; }
  const Microphone& microphone() const { return mic_; }

  // Brings sample output, DMA and interrupts up to `until` (at most now).
  void catch_up(Ticks until);

  // --- test log ---
  void set_logging(bool on) { logging_ = on; }
  // What was played up to now (the DSP catches up first).
  const std::vector<std::uint8_t>& played() {
    catch_up(INT64_MAX);
    return played_;
  }
  const std::vector<BlockRecord>& blocks() const { return block_log_; }
  void clear_log() {
    played_.clear();
    block_log_.clear();
  }
  // Bytes played that no producer had refreshed since their last lap.
  std::uint64_t underruns() const;

  // --- state, for tests and tools ---
  bool speaker_on() const { return speaker_on_; }
  std::uint8_t time_constant() const { return time_constant_; }
  bool busy_transfer() const { return active_.op != Op::kNone; }
  bool irq_asserted() const { return irq_asserted_; }

  // --- ports ---
  std::uint8_t read(std::uint16_t port);
  void write(std::uint16_t port, std::uint8_t value);

 private:
  enum class Op : std::uint8_t { kNone, kOutput8, kAdpcm, kSilence, kInput8 };
  struct Block {
    Op op = Op::kNone;
    AdpcmFormat format = AdpcmFormat::k4Bit;
    bool reference = false;
    std::uint8_t command = 0;
    std::uint32_t units = 0;       // DMA bytes to move, or silent samples
    std::uint32_t moved = 0;       // DMA bytes moved so far
    std::uint32_t samples = 0;     // output samples of the whole block
    std::uint32_t next = 0;        // next sample to play
    std::uint32_t irq_sample = 0;  // the sample at which the interrupt comes
    bool irq_done = false;
    std::uint32_t period_us = 256;  // 256 - time constant
    Ticks origin = 0;               // time of sample `origin_sample`
    std::uint32_t origin_sample = 0;
    std::uint8_t code_byte = 0;  // ADPCM: the byte being decoded
    int codes_left = 0;
  };

  Ticks sample_time(const Block& b, std::uint32_t sample) const;
  std::int64_t sample_offset_us(const Block& b, std::uint32_t sample) const {
    return std::int64_t(sample - b.origin_sample) * b.period_us;
  }
  // One past the last sample of `b` whose time is at or before `until`.
  std::uint32_t due_end(const Block& b, Ticks until) const;
  // Plays `b` up to `until`; sets stalled_ when its DMA channel is masked.
  void run_block(Block& b, Ticks until);
  void run_output8(Block& b, std::uint32_t end);
  void run_input8(Block& b, std::uint32_t end);
  void run_adpcm(Block& b, std::uint32_t end);
  void run_silence(Block& b, std::uint32_t end);
  void play_sample(const Block& b, std::uint32_t sample, std::uint8_t value);
  void finish_block();
  void rearm();
  void rebase(Block& b, Ticks at);

  void start_block(Op op, std::uint8_t command, std::uint32_t units);
  void command(std::uint8_t byte);
  void execute();
  void reset();
  void set_dac(Ticks when, std::uint8_t value);
  void apply_speaker(Ticks when);
  void raise_irq();
  void acknowledge_irq();
  void settle_reset();

  static void on_event(void* self, Ticks when);
  static void on_catch_up(void* self, Ticks until) { static_cast<SbDsp*>(self)->catch_up(until); }

  Scheduler& scheduler_;
  AudioBus& audio_;
  IrqLine irq_;
  DmaChannel dma_;
  SbDspConfig config_;
  int source_ = -1;
  int slot_ = -1;
  Microphone mic_;
  bool mic_cued_ = false;

  // Command parser.
  std::uint8_t cmd_ = 0;
  int args_needed_ = 0;
  int args_have_ = 0;
  std::uint8_t args_[2] = {0, 0};
  Ticks busy_until_ = 0;

  // Reset and read buffer.
  bool reset_line_ = false;
  bool reset_pending_ = false;
  Ticks reset_ready_at_ = 0;
  std::deque<std::uint8_t> read_buffer_;
  std::uint8_t last_read_ = 0xAA;

  // Output.
  std::uint8_t time_constant_ = 0;
  bool speaker_on_ = false;
  std::uint8_t dac_ = 0x80;
  AdpcmDecoder adpcm_;
  Block active_;
  Block queued_;
  bool paused_ = false;
  bool stalled_ = false;
  Ticks free_at_ = 0;  // first free sample slot after the last block
  bool irq_asserted_ = false;

  bool logging_ = false;
  std::vector<std::uint8_t> played_;
  std::vector<BlockRecord> block_log_;
};

}  // namespace kova
