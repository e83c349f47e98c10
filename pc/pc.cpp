#include "pc/pc.h"

#include <filesystem>
#include <iostream>

namespace kova {

Pc::Pc(const PcConfig& config, std::ostream* console) : config_(config) {
  std::ostream& out = console ? *console : std::cout;
  // A limit longer than the clock can count (or infinity) is no limit.
  const bool limited = config_.time_limit_seconds < seconds_from_ticks(Scheduler::kNever);
  machine_.set_time_limit(limited ? ticks_from_seconds(config_.time_limit_seconds) : Scheduler::kNever);
  bios_ = std::make_unique<Bios>(machine_);
  vga_ = std::make_unique<Vga>(machine_.scheduler(), machine_.memory());
  vga_->attach(machine_.io());
  speaker_ = std::make_unique<Speaker>(machine_.pit(), machine_.audio());
  if (config_.game_port) {
    game_port_ = std::make_unique<GamePort>(machine_.scheduler());
    game_port_->set_script(config_.joystick);
    game_port_->attach(machine_.io());
  }
  if (config_.mpu401) {
    mpu401_ = std::make_unique<Mpu401>(machine_.scheduler());
    mpu401_->attach(machine_.io());
  }
  if (config_.opl2) {
    opl2_ = std::make_unique<Opl2>(machine_.scheduler(), machine_.audio(), config_.opl2_thread);
    opl2_->attach(machine_.io());
  }
  bios_->power_on();
  // The video BIOS's mode set is the VGA's, and costs what it takes on the card.
  bios_->set_video_mode_handler([this](std::uint8_t mode) {
    if (vga_->set_mode(mode)) machine_.spend(Vga::kModeSetTicks);
  });
  // The motherboard's DMA controller, then the cards.
  dma_ = std::make_unique<Dma8237>(machine_.scheduler(), machine_.memory());
  dma_->attach(machine_.io());
  add_sound_blaster();
  DosConfig dos;
  dos.folder = std::filesystem::absolute(config_.dos_folder.empty() ? std::filesystem::current_path()
                                                                    : std::filesystem::path(config_.dos_folder));
  dos.disk_free_bytes = config_.dos_disk_free_bytes;
  dos_ = std::make_unique<Dos>(machine_, std::move(dos), out);
  dos_->install();
  if (config_.xms_kib > 0) {
    xms_ = std::make_unique<Xms>(machine_, config_.xms_kib);
    xms_->install();
  }
  runtime_ = std::make_unique<rtl::Runtime>(machine_, *bios_, out);
}

void Pc::add_sound_blaster() {
  AudioBus& bus = machine_.audio();
  if (!config_.sound_blaster) {
    // The FM chip on a card of its own (an AdLib), whose output is AC-coupled too.
    if (opl2_ && config_.ac_coupled_output)
      bus.set_stage(opl2_->audio_source(), bus.add_stage("fm card output", AudioBus::kCardCouplingHz, 0.0));
    return;
  }
  SoundBlasterConfig sb;
  sb.base = config_.sb_port;
  sb.irq = config_.sb_irq;
  sb.mixer = config_.sb_mixer;
  sb.microphone_wav = config_.sb_microphone_wav;
  sb.ac_coupled = config_.ac_coupled_output;
  sound_blaster_ = std::make_unique<SoundBlaster>(machine_.scheduler(), bus, machine_.pic(), *dma_, sb);
  sound_blaster_->attach(machine_.io());
  if (opl2_) {
    // The card decodes the FM chip at base+8 and base+9 too, and its mixer
    // chip's FM and master levels set the chip's gain.
    opl2_->attach(machine_.io(), std::uint16_t(config_.sb_port + 8));
    sound_blaster_->attach_fm_source(opl2_->audio_source());
  }
}

}  // namespace kova
