#include "pc/devices/sb/sound_blaster.h"

#include <stdexcept>
#include <string>

#include "pc/devices/dma/dma8237.h"
#include "pc/machine/pic.h"

namespace kova {

namespace {
void check(const SoundBlasterConfig& config) {
  int irq = config.irq;
  if (irq != 2 && irq != 3 && irq != 5 && irq != 7 && irq != 10)
    throw std::invalid_argument("Sound Blaster IRQ " + std::to_string(irq) + " is not one of 2, 3, 5, 7, 10");
  if (config.dma < 0 || config.dma > 3) throw std::invalid_argument("Sound Blaster DMA channel must be 0 to 3");
}

SbDspConfig dsp_config(const SoundBlasterConfig& config) {
  check(config);
  SbDspConfig d;
  d.base = config.base;
  // The Pro's DSP answers 3.02; the cards before it (no mixer chip) 2.01.
  d.version = config.mixer ? 0x0302 : 0x0201;
  return d;
}
}  // namespace

SoundBlaster::SoundBlaster(Scheduler& scheduler, AudioBus& audio, Pic& pic, Dma8237& dma,
                           const SoundBlasterConfig& config)
    : audio_(audio) {
  const SbDspConfig d = dsp_config(config);
  dsp_ = std::make_unique<SbDsp>(scheduler, audio, IrqLine(pic, pic_line_of_bus_irq(config.irq)),
                                 DmaChannel(dma, config.dma), d);
  if (!config.microphone_wav.empty()) dsp_->set_microphone(Microphone::from_file(config.microphone_wav));
  if (config.mixer) mixer_ = std::make_unique<SbMixer>(scheduler, audio, config.base, dsp_->audio_source());
  if (config.ac_coupled) {
    output_stage_ = audio_.add_stage("sound blaster output", AudioBus::kCardCouplingHz, 0.0);
    audio_.set_stage(dsp_->audio_source(), output_stage_);
  }
}

void SoundBlaster::attach(IoBus& bus) {
  dsp_->attach(bus);
  if (mixer_) mixer_->attach(bus);
}

void SoundBlaster::attach_fm_source(int source) {
  if (output_stage_ >= 0) audio_.set_stage(source, output_stage_);
  if (mixer_) mixer_->attach_fm_source(source);
}

}  // namespace kova
