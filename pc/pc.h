#pragma once
// A whole virtual PC, assembled from a configuration: the motherboard
// (machine, BIOS), DOS over a host folder, the XMS driver, and the cards and
// services that the configuration names. Tests that need only some parts
// build a Machine and attach those parts themselves; programs and tools use
// this.
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "pc/bios/bios.h"
#include "pc/devices/dma/dma8237.h"
#include "pc/devices/sb/sound_blaster.h"
#include "pc/devices/gameport/gameport.h"
#include "pc/devices/mpu401/mpu401.h"
#include "pc/devices/opl2/opl2.h"
#include "pc/devices/speaker/speaker.h"
#include "pc/devices/vga/vga.h"
#include "pc/dos/dos.h"
#include "pc/machine/machine.h"
#include "pc/rtl/runtime.h"
#include "pc/xms/xms.h"

namespace kova {

struct PcConfig {
  // Virtual seconds after which a run that has not ended stops with a fault
  // (infinity, or anything past the clock's range of some 20,000 years: none).
  double time_limit_seconds = 4 * 3600.0;
  // A Roland MPU-401 (UART mode) at 0x330/0x331; without one the ports read 0xFF.
  bool mpu401 = true;

  // The Sound Blaster: present or not, its base port and IRQ line (2, 3, 5,
  // 7 or 10; DMA channel 1), its mixer chip, and the host WAV file its
  // microphone input hears (empty: silence).
  bool sound_blaster = true;
  std::uint16_t sb_port = 0x220;
  int sb_irq = 7;
  bool sb_mixer = true;
  std::string sb_microphone_wav;
  // A game adapter at 0x201; without one the port floats (reads 0xFF).
  bool game_port = true;
  // What is plugged into it over time. Empty: nothing (the axis bits never
  // time out, no button is pressed).
  std::vector<GameInputChange> joystick;
  // The DOS current directory: a host folder. Empty: the folder the host
  // process runs in.
  std::string dos_folder;
  // Bytes the DOS disk can still take (a full disk for tests); no value: no limit.
  std::optional<std::uint64_t> dos_disk_free_bytes;
  // Extended memory the XMS driver offers, in KiB (a 4 MiB machine has 3 MiB
  // above the first); 0: no XMS driver is loaded.
  std::uint32_t xms_kib = 3072;
  // A YM3812 (OPL2) at 0x388/0x389; without one the ports read 0xFF.
  bool opl2 = true;
  // Its synthesis on a thread of its own (the same samples, made ahead
  // while the program runs, where the process has a second processor), or
  // inline on the machine's thread.
  bool opl2_thread = true;
};

class Pc {
 public:
  explicit Pc(const PcConfig& config = {}, std::ostream* console = nullptr);
  Pc(const Pc&) = delete;
  Pc& operator=(const Pc&) = delete;

  Machine& machine() { return machine_; }
  Bios& bios() { return bios_; }
  Dma8237& dma() { return *dma_; }
  // Null when the configuration has no Sound Blaster.
  SoundBlaster* sound_blaster() { return sound_blaster_; }
  Vga& vga() { return vga_; }
  Dos& dos() { return *dos_; }
  // The XMS driver, or null when the configuration has none.
  Xms* xms() { return xms_.get(); }
  rtl::Runtime& runtime() { return *runtime_; }
  // The MIDI interface, or null when the configuration has none.
  Mpu401* mpu401() { return mpu401_.get(); }
  const PcConfig& config() const { return config_; }
  Speaker& speaker() { return speaker_; }
  // Null when the configuration has no game port.
  GamePort* game_port() { return game_port_.get(); }
  // The FM chip; null when the configuration has none.
  Opl2* opl2() { return opl2_.get(); }

  // Runs a program on this PC; returns its exit status.
  int run(const std::function<int()>& main) { return rtl::run_program(*runtime_, main); }

 private:
  PcConfig config_;
  Machine machine_;
  Bios bios_;
  Dma8237* dma_ = nullptr;
  SoundBlaster* sound_blaster_ = nullptr;
  Vga vga_;
  Speaker speaker_;
  std::unique_ptr<GamePort> game_port_;
  std::unique_ptr<Mpu401> mpu401_;
  std::unique_ptr<Opl2> opl2_;
  std::unique_ptr<Dos> dos_;
  std::unique_ptr<Xms> xms_;
  std::unique_ptr<rtl::Runtime> runtime_;
};

}  // namespace kova
