#pragma once
// A Sound Blaster card: the DSP on its base port, IRQ line and DMA channel,
// and (on the Pro) the mixer chip, with the microphone signal its ADC hears.
//
// What the card sounds leaves it through its output stage: the DSP and the
// FM chip, each at the mixer chip's levels, summed and AC-coupled (the bus's
// kCardCouplingHz high-pass), so that a held offset never reaches the
// listener, as on the real card. The devices, the mixer and the driver see
// the levels before the stage; `ac_coupled = false` gives the uncoupled sum.
//
// Wiring: the card's jumpers choose its base port, its bus IRQ (2, 3, 5, 7
// or 10; IRQ 2 reaches the controller's line 9) and its DMA channel; the
// card hands the DSP that line and that channel and maps the DSP's and the
// mixer chip's ports in attach().
#include <memory>
#include <string>

#include "pc/audio/audio_bus.h"
#include "pc/devices/sb/sb_dsp.h"
#include "pc/devices/sb/sb_mixer.h"

namespace kova {

class Dma8237;
class IoBus;
class Pic;
class Scheduler;

struct SoundBlasterConfig {
  std::uint16_t base = 0x220;
  int irq = 7;
  int dma = 1;
  bool mixer = true;           // a Pro with its mixer chip; false: a card without one
  std::string microphone_wav;  // host WAV heard as the microphone; empty: silence
  bool ac_coupled = true;      // the output stage's high-pass; false: the plain sum
};

class SoundBlaster {
 public:
  // Throws std::invalid_argument or std::runtime_error (unreadable WAV) on a bad configuration.
  SoundBlaster(Scheduler& scheduler, AudioBus& audio, Pic& pic, Dma8237& dma, const SoundBlasterConfig& config);
  // Maps the DSP's and the mixer chip's ports.
  void attach(IoBus& bus);

  SbDsp& dsp() { return *dsp_; }
  // Null on a card without a mixer chip.
  SbMixer* mixer() { return mixer_.get(); }
  // The FM chip on the card: its bus source joins the card's output, and
  // the mixer chip's FM and master levels set its gain.
  void attach_fm_source(int source);

 private:
  std::unique_ptr<SbDsp> dsp_;
  std::unique_ptr<SbMixer> mixer_;
  AudioBus& audio_;
  int output_stage_ = -1;  // -1: uncoupled
};

}  // namespace kova
