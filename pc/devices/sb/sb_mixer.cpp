#include "pc/devices/sb/sb_mixer.h"

#include <cmath>

#include "pc/audio/audio_bus.h"
#include "pc/devices/sb/sb_ports.h"
#include "pc/machine/io_bus.h"
#include "pc/machine/scheduler.h"

namespace kova {

SbMixer::SbMixer(Scheduler& scheduler, AudioBus& audio, std::uint16_t base, int voice_source)
    : scheduler_(scheduler), audio_(audio), base_(base), voice_source_(voice_source) {
  reset();
}

void SbMixer::attach(IoBus& bus) {
  PortHandler h{[](void* c, std::uint16_t p) { return static_cast<SbMixer*>(c)->read(p); },
                [](void* c, std::uint16_t p, std::uint8_t v) { static_cast<SbMixer*>(c)->write(p, v); }, this};
  bus.map(std::uint16_t(base_ + sb_port::kMixerIndex), 2, h);
}

bool SbMixer::known(std::uint8_t index) {
  switch (index) {
    case mixer_register::kVoice:
    case mixer_register::kMicrophone:
    case mixer_register::kInput:
    case mixer_register::kOutput:
    case mixer_register::kMaster:
    case mixer_register::kFm:
    case mixer_register::kCd:
    case mixer_register::kLine: return true;
    default: return false;
  }
}

void SbMixer::reset() {
  regs_.fill(0xFF);
  using namespace mixer_register;
  for (std::uint8_t r : {kMicrophone, kInput, kOutput, kCd, kLine}) regs_[r] = 0x00;
  for (std::uint8_t r : {kVoice, kMaster, kFm}) regs_[r] = 0xCC;
  apply_levels();
}

float SbMixer::level_gain(int nibble) { return std::pow(10.0f, -4.0f * float(15 - (nibble & 15)) / 20.0f); }

float SbMixer::pair_gain(std::uint8_t value) { return 0.5f * (level_gain(value >> 4) + level_gain(value & 15)); }

void SbMixer::attach_fm_source(int source) {
  fm_source_ = source;
  apply_levels();
}

void SbMixer::apply_levels() {
  Ticks now = scheduler_.now();
  float master = pair_gain(regs_[mixer_register::kMaster]);
  audio_.set_gain_at(voice_source_, now, master * pair_gain(regs_[mixer_register::kVoice]));
  if (fm_source_ >= 0) audio_.set_gain_at(fm_source_, now, master * pair_gain(regs_[mixer_register::kFm]));
}

std::uint8_t SbMixer::read(std::uint16_t port) {
  if (port == base_ + sb_port::kMixerIndex) return index_;
  return regs_[index_];
}

void SbMixer::write(std::uint16_t port, std::uint8_t value) {
  if (port == base_ + sb_port::kMixerIndex) {
    index_ = value;
    return;
  }
  using namespace mixer_register;
  if (index_ == kReset) {
    reset();
  } else if (known(index_)) {
    regs_[index_] = value;
    if (index_ == kVoice || index_ == kMaster || index_ == kFm) apply_levels();
  }
}

}  // namespace kova
