#include "pc/devices/sb/sb_dsp.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "pc/audio/audio_bus.h"
#include "pc/devices/sb/sb_ports.h"
#include "pc/machine/io_bus.h"
#include "pc/machine/scheduler.h"

namespace kova {

namespace {
// The DSP takes a few microseconds to take each byte off its write buffer.
constexpr Ticks kBusyTicks = ticks_from_us(2);
// Time from the falling edge of the reset line to 0xAA in the read buffer.
constexpr Ticks kResetTicks = ticks_from_us(40);
constexpr std::uint32_t kChunk = 512;

float dac_level(std::uint8_t v) { return (float(v) - 128.0f) / 128.0f; }

int argument_count(std::uint8_t command) {
  using namespace dsp_command;
  switch (command) {
    case kDirectOutput:
    case kTimeConstant:
    case kInvert: return 1;
    case kOutput8:
    case kAdpcm2:
    case kAdpcm2Reference:
    case kInput8:
    case kAdpcm4:
    case kAdpcm4Reference:
    case kAdpcm26:
    case kAdpcm26Reference:
    case kSilence: return 2;
    default: return 0;
  }
}
}  // namespace

SbDsp::SbDsp(Scheduler& scheduler, AudioBus& audio, IrqLine irq, DmaChannel dma, const SbDspConfig& config)
    : scheduler_(scheduler), audio_(audio), irq_(irq), dma_(dma), config_(config) {
  if (config.base > 0xFFF0) throw std::invalid_argument("Sound Blaster base port out of range");
  source_ = audio_.add_source("sb dsp", &SbDsp::on_catch_up, this);
  slot_ = scheduler_.add(&SbDsp::on_event, this);
  dma_.set_requester(&SbDsp::on_catch_up, this);
  dma_.track_refills();
}

void SbDsp::attach(IoBus& bus) {
  PortHandler h{[](void* c, std::uint16_t p) { return static_cast<SbDsp*>(c)->read(p); },
                [](void* c, std::uint16_t p, std::uint8_t v) { static_cast<SbDsp*>(c)->write(p, v); }, this};
  for (std::uint16_t off : {sb_port::kDspReset, sb_port::kDspRead, sb_port::kDspWrite, sb_port::kDspReadStatus})
    bus.map(std::uint16_t(config_.base + off), 1, h);
}

SbDsp::~SbDsp() = default;

std::uint64_t SbDsp::underruns() const { return dma_.stale_reads(); }

// --- sample clock ---

Ticks SbDsp::sample_time(const Block& b, std::uint32_t sample) const {
  std::int64_t k = std::int64_t(sample) - std::int64_t(b.origin_sample);
  return b.origin + k * std::int64_t(b.period_us) * kTicksPerSecond / 1'000'000;
}

std::uint32_t SbDsp::due_end(const Block& b, Ticks until) const {
  if (until < b.origin) return b.origin_sample;
  // Samples k >= 0 with floor(k * period * f / 1e6) <= until - origin.
  std::int64_t per = std::int64_t(b.period_us) * kTicksPerSecond;
  std::int64_t count = ((until - b.origin + 1) * 1'000'000 + per - 1) / per;
  std::int64_t end = std::int64_t(b.origin_sample) + count;
  return std::uint32_t(std::min<std::int64_t>(end, b.samples));
}

void SbDsp::rebase(Block& b, Ticks at) {
  b.origin = at;
  b.origin_sample = b.next;
}

// --- catching up ---

void SbDsp::catch_up(Ticks until) {
  if (until > scheduler_.now()) until = scheduler_.now();
  while (active_.op != Op::kNone && !paused_) {
    if (stalled_) {
      if (!dma_.ready()) break;
      stalled_ = false;
      rebase(active_, std::max(sample_time(active_, active_.next), until));
    }
    run_block(active_, until);
    if (stalled_ || active_.next < active_.samples) break;
    finish_block();
  }
  rearm();
}

void SbDsp::run_block(Block& b, Ticks until) {
  std::uint32_t end = due_end(b, until);
  if (end <= b.next) return;
  switch (b.op) {
    case Op::kOutput8: run_output8(b, end); break;
    case Op::kAdpcm: run_adpcm(b, end); break;
    case Op::kSilence: run_silence(b, end); break;
    case Op::kInput8: run_input8(b, end); break;
    case Op::kNone: break;
  }
  if (!b.irq_done && b.next > b.irq_sample) {
    b.irq_done = true;
    raise_irq();
  }
}

void SbDsp::play_sample(const Block& b, std::uint32_t sample, std::uint8_t value) {
  if (logging_) played_.push_back(value);
  if (value != dac_) set_dac(sample_time(b, sample), value);
}

void SbDsp::run_output8(Block& b, std::uint32_t end) {
  std::uint8_t buf[kChunk];
  while (b.next < end) {
    int want = int(std::min<std::uint32_t>(end - b.next, kChunk));
    // An output block drives nothing onto the bus: a channel set up the wrong
    // way round (device to memory) stores the floating bus's 0xFF.
    std::memset(buf, 0xFF, std::size_t(want));
    int got = dma_.transfer(buf, want);
    for (int i = 0; i < got; ++i) play_sample(b, b.next + std::uint32_t(i), buf[i]);
    b.next += std::uint32_t(got);
    b.moved += std::uint32_t(got);
    if (got < want) {
      stalled_ = true;
      return;
    }
  }
}

void SbDsp::run_input8(Block& b, std::uint32_t end) {
  std::uint8_t buf[kChunk];
  while (b.next < end) {
    int want = int(std::min<std::uint32_t>(end - b.next, kChunk));
    for (int i = 0; i < want; ++i)
      buf[i] = mic_.sample_at(b.origin, sample_offset_us(b, b.next + std::uint32_t(i)), b.period_us);
    int got = dma_.transfer(buf, want);
    b.next += std::uint32_t(got);
    b.moved += std::uint32_t(got);
    if (got < want) {
      stalled_ = true;
      return;
    }
  }
}

void SbDsp::run_adpcm(Block& b, std::uint32_t end) {
  const int per_byte = AdpcmDecoder::codes_per_byte(b.format);
  while (b.next < end) {
    std::uint8_t value;
    if (b.reference && b.next == 0) {
      std::uint8_t ref = 0xFF;
      if (dma_.transfer(&ref, 1) != 1) {
        stalled_ = true;
        return;
      }
      ++b.moved;
      adpcm_.reference(ref);
      value = ref;
    } else {
      if (b.codes_left == 0) {
        b.code_byte = 0xFF;
        if (dma_.transfer(&b.code_byte, 1) != 1) {
          stalled_ = true;
          return;
        }
        ++b.moved;
        b.codes_left = per_byte;
      }
      value = adpcm_.decode(b.format, b.code_byte, per_byte - b.codes_left);
      --b.codes_left;
    }
    play_sample(b, b.next, value);
    ++b.next;
  }
}

void SbDsp::run_silence(Block& b, std::uint32_t end) {
  if (dac_ != 0x80) set_dac(sample_time(b, b.next), 0x80);
  if (logging_) played_.insert(played_.end(), end - b.next, std::uint8_t(0x80));
  b.next = end;
}

void SbDsp::finish_block() {
  free_at_ = sample_time(active_, active_.samples);
  active_ = queued_;
  queued_ = Block{};
}

void SbDsp::rearm() {
  Ticks when = Scheduler::kNever;
  if (active_.op != Op::kNone && !paused_ && !stalled_) {
    if (!active_.irq_done) {
      when = sample_time(active_, active_.irq_sample);
    } else if (queued_.op != Op::kNone) {
      when = sample_time(queued_, queued_.irq_sample);
    }
  }
  if (scheduler_.when(slot_) != when) scheduler_.schedule(slot_, when);
}

void SbDsp::on_event(void* self, Ticks when) { static_cast<SbDsp*>(self)->catch_up(when); }

// --- blocks ---

void SbDsp::start_block(Op op, std::uint8_t command, std::uint32_t units) {
  Block nb;
  nb.op = op;
  nb.command = command;
  nb.units = units;
  nb.period_us = 256u - time_constant_;
  std::uint32_t per_byte = 1;
  if (op == Op::kAdpcm) {
    // Each format's command with bit 0 set takes a reference byte first.
    nb.reference = (command & 1) != 0;
    const std::uint8_t plain = command & 0xFE;
    nb.format = plain == dsp_command::kAdpcm4    ? AdpcmFormat::k4Bit
                : plain == dsp_command::kAdpcm26 ? AdpcmFormat::k26Bit
                                                 : AdpcmFormat::k2Bit;
    per_byte = std::uint32_t(AdpcmDecoder::codes_per_byte(nb.format));
    if (nb.reference) {
      nb.samples = 1 + (units - 1) * per_byte;
      nb.irq_sample = units == 1 ? 0 : 1 + (units - 2) * per_byte;
    } else {
      nb.samples = units * per_byte;
      nb.irq_sample = (units - 1) * per_byte;
    }
  } else {
    nb.samples = units;
    nb.irq_sample = units - 1;
  }

  Ticks now = scheduler_.now();
  paused_ = false;
  bool draining = active_.op != Op::kNone && active_.op != Op::kSilence && active_.irq_done &&
                  active_.next < active_.samples && !stalled_;
  std::size_t played_index = played_.size();
  if (draining) {
    // The last bytes of the running block are still being played: the new
    // block follows on the same sample grid.
    nb.origin = std::max(now, sample_time(active_, active_.samples));
    played_index += active_.samples - active_.next;
    queued_ = nb;
  } else {
    // A block cut short is abandoned; after an idle DSP the new block keeps
    // the previous block's grid when its command came before the next slot.
    nb.origin = active_.op != Op::kNone ? now : std::max(now, free_at_);
    active_ = nb;
    queued_ = Block{};
    stalled_ = false;
  }
  if (op == Op::kInput8 && mic_cued_) {
    mic_.set_start(nb.origin);
    mic_cued_ = false;
  }
  if (logging_) block_log_.push_back({nb.origin, command, units, time_constant_, played_index});
  rearm();
}

void SbDsp::command(std::uint8_t byte) {
  if (args_needed_ > args_have_) {
    args_[args_have_++] = byte;
    if (args_have_ == args_needed_) execute();
    return;
  }
  cmd_ = byte;
  args_have_ = 0;
  args_needed_ = argument_count(byte);
  if (args_needed_ == 0) execute();
}

void SbDsp::execute() {
  Ticks now = scheduler_.now();
  std::uint32_t length = std::uint32_t(args_[0] | (args_[1] << 8)) + 1;
  args_needed_ = args_have_ = 0;
  using namespace dsp_command;
  switch (cmd_) {
    case kDirectOutput:
      if (logging_) played_.push_back(args_[0]);
      set_dac(now, args_[0]);
      break;
    case kOutput8: start_block(Op::kOutput8, cmd_, length); break;
    case kAdpcm2:
    case kAdpcm2Reference:
    case kAdpcm4:
    case kAdpcm4Reference:
    case kAdpcm26:
    case kAdpcm26Reference: start_block(Op::kAdpcm, cmd_, length); break;
    case kInput8: start_block(Op::kInput8, cmd_, length); break;
    case kSilence: start_block(Op::kSilence, cmd_, length); break;
    case kTimeConstant: time_constant_ = args_[0]; break;
    case kHaltDma:
      paused_ = true;
      rearm();
      break;
    case kContinueDma:
      if (paused_) {
        paused_ = false;
        if (active_.op != Op::kNone) rebase(active_, std::max(now, sample_time(active_, active_.next)));
        rearm();
      }
      break;
    case kSpeakerOn:
      speaker_on_ = true;
      apply_speaker(now);
      break;
    case kSpeakerOff:
      speaker_on_ = false;
      apply_speaker(now);
      break;
    case kSpeakerStatus: read_buffer_.push_back(speaker_on_ ? 0xFF : 0x00); break;
    case kInvert: read_buffer_.push_back(std::uint8_t(~args_[0])); break;
    case kVersion:
      read_buffer_.push_back(std::uint8_t(config_.version >> 8));
      read_buffer_.push_back(std::uint8_t(config_.version));
      break;
    default: break;  // commands this DSP does not know are ignored
  }
}

void SbDsp::reset() {
  Ticks now = scheduler_.now();
  active_ = Block{};
  queued_ = Block{};
  paused_ = stalled_ = false;
  free_at_ = 0;
  args_needed_ = args_have_ = 0;
  read_buffer_.clear();
  adpcm_ = AdpcmDecoder{};
  acknowledge_irq();
  set_dac(now, 0x80);
  speaker_on_ = false;
  apply_speaker(now);
  rearm();
}

// --- output and interrupt ---

void SbDsp::set_dac(Ticks when, std::uint8_t value) {
  dac_ = value;
  if (speaker_on_) audio_.set_level(source_, when, dac_level(value));
}

void SbDsp::apply_speaker(Ticks when) { audio_.set_level(source_, when, speaker_on_ ? dac_level(dac_) : 0.0f); }

void SbDsp::raise_irq() {
  if (irq_asserted_) return;  // the line is still high: no new edge
  irq_asserted_ = true;
  irq_.raise();
}

void SbDsp::acknowledge_irq() {
  if (!irq_asserted_) return;
  irq_asserted_ = false;
  irq_.lower();
}

// --- ports ---

void SbDsp::settle_reset() {
  if (reset_pending_ && scheduler_.now() >= reset_ready_at_) {
    reset_pending_ = false;
    read_buffer_.assign(1, kDspResetDone);
  }
}

std::uint8_t SbDsp::read(std::uint16_t port) {
  catch_up(scheduler_.now());
  settle_reset();
  switch (port - config_.base) {
    case sb_port::kDspRead:
      if (!read_buffer_.empty()) {
        last_read_ = read_buffer_.front();
        read_buffer_.pop_front();
      }
      return last_read_;
    case sb_port::kDspWrite: {
      bool busy = scheduler_.now() < busy_until_ || reset_line_ || reset_pending_;
      return busy ? 0xFF : std::uint8_t(~kDspStatusBit);
    }
    case sb_port::kDspReadStatus:
      acknowledge_irq();
      return read_buffer_.empty() ? std::uint8_t(~kDspStatusBit) : 0xFF;
    default: return 0xFF;
  }
}

void SbDsp::write(std::uint16_t port, std::uint8_t value) {
  catch_up(scheduler_.now());
  settle_reset();
  switch (port - config_.base) {
    case sb_port::kDspReset:
      if (value & 1) {
        if (!reset_line_) reset();
        reset_line_ = true;
      } else if (reset_line_) {
        reset_line_ = false;
        reset_pending_ = true;
        reset_ready_at_ = scheduler_.now() + kResetTicks;
      }
      break;
    case sb_port::kDspWrite:
      if (reset_line_ || reset_pending_) break;  // a DSP in reset takes nothing
      busy_until_ = scheduler_.now() + kBusyTicks;
      command(value);
      break;
    default: break;
  }
}

}  // namespace kova
