#pragma once
/// @file
/// A whole virtual PC, assembled from a configuration: the motherboard
/// (machine, BIOS), DOS over a host folder, the XMS driver, and the cards and
/// services that the configuration names. Tests that need only some parts
/// build a Machine and attach those parts themselves; programs and tools use
/// this.
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "pc/bios/bios.h"
#include "pc/devices/dma/dma8237.h"
#include "pc/devices/gameport/gameport.h"
#include "pc/devices/mpu401/mpu401.h"
#include "pc/devices/opl2/opl2.h"
#include "pc/devices/sb/sound_blaster.h"
#include "pc/devices/speaker/speaker.h"
#include "pc/devices/vga/vga.h"
#include "pc/dos/dos.h"
#include "pc/machine/machine.h"
#include "pc/rtl/runtime.h"
#include "pc/xms/xms.h"

namespace kova {

/// What a kova::Pc is made of. The defaults are a 4 MiB PC with a Sound
/// Blaster Pro at 0x220 (IRQ 7, DMA channel 1) and its mixer chip, an OPL2,
/// an MPU-401, a game port and an XMS driver.
struct PcConfig {
  /// Virtual seconds after which a run that has not ended stops with a fault
  /// (infinity, or anything past the clock's range of some 20,000 years: none).
  double time_limit_seconds = 4 * 3600.0;
  /// A Roland MPU-401 (UART mode) at 0x330/0x331; without one the ports read 0xFF.
  bool mpu401 = true;

  /// The Sound Blaster: present or not, its base port and IRQ line (2, 3, 5,
  /// 7 or 10; DMA channel 1), its mixer chip, and the host WAV file its
  /// microphone input hears (empty: silence).
  bool sound_blaster = true;
  std::uint16_t sb_port = 0x220;  ///< the card's base port (0x210 to 0x2F0 in steps of 0x10)
  int sb_irq = 7;                 ///< the card's IRQ line: 2, 3, 5, 7 or 10
  bool sb_mixer = true;           ///< whether the card has its mixer chip
  std::string sb_microphone_wav;  ///< the WAV file its microphone hears from power-on; empty: silence
  /// The sound cards' outputs AC-coupled, as on the real cards: what the
  /// Sound Blaster (or, without one, the FM chip's own card) sounds passes a
  /// first-order high-pass of AudioBus::kCardCouplingHz on its way out, so
  /// no held offset reaches the host. False: the plain sum of their sources
  /// (tests, analysis). The PC speaker has its own path either way.
  bool ac_coupled_output = true;
  /// A game adapter at 0x201; without one the port floats (reads 0xFF).
  bool game_port = true;
  /// What is plugged into it over time. Empty: nothing (the axis bits never
  /// time out, no button is pressed).
  std::vector<GameInputChange> joystick;
  /// The DOS current directory: a host folder. Empty: the folder the host
  /// process runs in.
  std::string dos_folder;
  /// Bytes the DOS disk can still take (a full disk for tests); no value: no limit.
  std::optional<std::uint64_t> dos_disk_free_bytes;
  /// Extended memory the XMS driver offers, in KiB (a 4 MiB machine has 3 MiB
  /// above the first); 0: no XMS driver is loaded.
  std::uint32_t xms_kib = 3072;
  /// A YM3812 (OPL2) at 0x388/0x389; without one the ports read 0xFF.
  bool opl2 = true;
  /// Its synthesis on a thread of its own (the same samples, made ahead
  /// while the program runs, where the process has a second processor), or
  /// inline on the machine's thread.
  bool opl2_thread = true;
};

/// A whole virtual PC, on which a program runs as its DOS program. Its
/// virtual time starts at power-on (0) and moves only while the program runs:
/// when its code touches the platform (a port, an interrupt) or idles
/// (Machine::run_until()). The same program and inputs give the same sound
/// and frames to the bit. What it sounds goes to the sink of its audio bus
/// (`machine().audio()`), what its VGA displays to the VGA's frame sinks
/// (`vga().add_frame_sink()`). One program at a time; not copyable.
class Pc {
 public:
  /// Powers a PC on as `config` describes. The program's console output
  /// (kova::rtl::printf) goes to `console`, or to standard output when null.
  explicit Pc(const PcConfig& config = {}, std::ostream* console = nullptr);
  Pc(const Pc&) = delete;
  Pc& operator=(const Pc&) = delete;

  /// The motherboard: clock, memory, ports, interrupts and the audio bus.
  Machine& machine() { return machine_; }
  /// The BIOS (int 08h, 09h, 10h, 16h, 1Ah and its data area).
  Bios& bios() { return *bios_; }
  /// The 8237 DMA controller.
  Dma8237& dma() { return *dma_; }
  /// Null when the configuration has no Sound Blaster.
  SoundBlaster* sound_blaster() { return sound_blaster_.get(); }
  /// The VGA, whose displayed frames go to its frame sinks.
  Vga& vga() { return *vga_; }
  /// DOS (int 21h) over the host folder PcConfig::dos_folder.
  Dos& dos() { return *dos_; }
  /// The XMS driver, or null when the configuration has none.
  Xms* xms() { return xms_.get(); }
  /// The runtime library of the program that runs on this PC.
  rtl::Runtime& runtime() { return *runtime_; }
  /// The MIDI interface, or null when the configuration has none.
  Mpu401* mpu401() { return mpu401_.get(); }
  /// The configuration the PC was made from.
  const PcConfig& config() const { return config_; }
  /// The PC speaker (timer channel 2 and port 0x61).
  Speaker& speaker() { return *speaker_; }
  /// Null when the configuration has no game port.
  GamePort* game_port() { return game_port_.get(); }
  /// The FM chip; null when the configuration has none.
  Opl2* opl2() { return opl2_.get(); }

  /// Runs `main` as the PC's DOS program, on this thread: its stack is set
  /// up, the kv_ and mx_ libraries and kova::rtl reach this PC while it
  /// runs, and interrupts are enabled. Virtual time goes on from where it
  /// stood. A guest that goes wrong (a far call to nowhere, a wild pointer,
  /// a run past PcConfig::time_limit_seconds) stops it with a GuestFault.
  /// @return what `main` returned, or the code it gave rtl::exit().
  int run(const std::function<int()>& main) { return rtl::run_program(*runtime_, main); }

 private:
  // The Sound Blaster and its FM chip, or the FM chip on a card of its own.
  void add_sound_blaster();

  // The motherboard, then each part of the PC, made in the constructor in
  // power-on order (null: not in the configuration) and gone in the reverse
  // order of these lines, so that no part outlives one it reaches (the
  // Sound Blaster reaches the DMA controller).
  PcConfig config_;
  Machine machine_;
  std::unique_ptr<Dma8237> dma_;
  std::unique_ptr<SoundBlaster> sound_blaster_;
  std::unique_ptr<Bios> bios_;
  std::unique_ptr<Vga> vga_;
  std::unique_ptr<Speaker> speaker_;
  std::unique_ptr<GamePort> game_port_;
  std::unique_ptr<Mpu401> mpu401_;
  std::unique_ptr<Opl2> opl2_;
  std::unique_ptr<Dos> dos_;
  std::unique_ptr<Xms> xms_;
  std::unique_ptr<rtl::Runtime> runtime_;
};

}  // namespace kova
