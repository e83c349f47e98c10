#include "pc/devices/sb/sound_blaster.h"

#include "pc/machine/machine.h"

namespace kova {

SoundBlaster::SoundBlaster(Machine& machine, Dma8237& dma, const SoundBlasterConfig& config)
    : audio_(machine.audio()) {
  SbDspConfig d;
  d.base = config.base;
  d.irq = config.irq;
  d.dma = config.dma;
  // The Pro's DSP answers 3.02; the cards before it (no mixer chip) 2.01.
  d.version = config.mixer ? 0x0302 : 0x0201;
  dsp_ = std::make_unique<SbDsp>(machine, dma, d);
  if (!config.microphone_wav.empty()) dsp_->set_microphone(Microphone::from_file(config.microphone_wav));
  if (config.mixer) mixer_ = std::make_unique<SbMixer>(machine, config.base, dsp_->audio_source());
  if (config.ac_coupled) {
    output_stage_ = audio_.add_stage("sound blaster output", AudioBus::kCardCouplingHz, 0.0);
    audio_.set_stage(dsp_->audio_source(), output_stage_);
  }
}

void SoundBlaster::attach_fm_source(int source) {
  if (output_stage_ >= 0) audio_.set_stage(source, output_stage_);
  if (mixer_) mixer_->attach_fm_source(source);
}

}  // namespace kova
