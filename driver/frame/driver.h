#pragma once
// The sound driver: one body of code and data inside the program, reached by
// two far routines (start, shutdown) and software interrupt 0x63, whose
// dispatcher runs one numbered service per interrupt.
//
// Each subsystem is its own class in its own folder and registers its
// services in the table; this class owns them, the shared fields of the
// frame (busy_count, output_flags, saved vectors) and the native code
// addresses of the driver's routines.
//
//   frame/dispatcher.cpp  dispatch_service, driver_start, driver_shutdown, 36, 37
//   frame/timer.*         timer interrupt, background work, countdown, 9-11, 46, 48
//   frame/asset.*         asset input (files, resource entries, memory blocks)
//   frame/xms_block.*     the extended-memory block and its assets
//   digital/              DSP detection, DMA ring, voice, WAV, raw, mixer chip
//   poly/                 the eight-channel sample mixer
//   speaker/              PC speaker PWM playback
//   fm/                   OPL2 access, voices, instruments, channel messages
//   music/                MIDI and CMF players, note routing
//   joystick/             game port
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "driver/digital/digital.h"
#include "driver/fm/fm.h"
#include "driver/frame/asset.h"
#include "driver/frame/timer.h"
#include "driver/frame/xms_block.h"
#include "driver/joystick/joystick.h"
#include "driver/music/music.h"
#include "driver/poly/poly.h"
#include "driver/speaker/speaker.h"
#include "kova/services.h"
#include "pc/machine/machine.h"
#include "pc/rtl/runtime.h"

namespace kova::driver {

// Size of the driver's data area in guest memory (DMA area, stacks, buffers).
inline constexpr std::uint32_t kDataAreaBytes = 0x7000;

using Service = std::function<void(Regs&)>;

class Driver {
 public:
  // Lays the driver's data area out in the program's static memory and
  // places its routines in the program's code segment.
  explicit Driver(rtl::Runtime& runtime);
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  Machine& machine() { return m_; }
  Memory& memory() { return m_.memory(); }
  rtl::Runtime& runtime() { return rt_; }

  // --- the driver's data area ---
  std::uint16_t data_segment() const { return data_segment_; }
  // Reserves `bytes` of the data area (aligned to `align`), for buffers that
  // hardware, DOS or XMS reach by address.
  FarPtr data_alloc(std::uint16_t bytes, std::uint16_t align = 2);

  // --- native code ---
  // Places a routine of the driver at the next free code address.
  FarPtr add_routine(const std::string& name, NativeRoutine routine);
  FarPtr start_address() const { return start_entry_; }
  FarPtr shutdown_address() const { return shutdown_entry_; }
  FarPtr dispatcher_address() const { return dispatch_entry_; }

  // --- the service table ---
  void set_service(KvService number, Service service);
  // By number, for tests that stand in for a service.
  void set_service(int number, Service service);
  bool has_service(int number) const { return number < kServiceCount && bool(services_[number]); }

  // --- frame fields shared by the whole driver ---
  FarPtr saved_int63;
  FarPtr saved_int8;
  std::int16_t busy_count = -1;
  std::uint16_t background_pending = 0;
  std::uint8_t output_flags = output_flag::kAtStart;

  // --- subsystems ---
  Timer& timer() { return timer_; }
  AssetInput& assets() { return assets_; }
  XmsBlock& xms() { return xms_; }
  Digital& digital() { return digital_; }
  Poly& poly() { return poly_; }
  SpeakerPwm& speaker() { return speaker_; }
  Fm& fm() { return fm_; }
  Music& music() { return music_; }
  Joystick& joystick() { return joystick_; }

  // The routines behind the entry points.
  void dispatch_service(Regs& regs);
  void driver_start(Regs& regs);
  void driver_shutdown(Regs& regs);

 private:
  void driver_release(Regs& regs);  // service 37
  void close_down();

  Machine& m_;
  rtl::Runtime& rt_;
  std::uint16_t data_segment_ = 0;
  std::uint16_t data_next_ = 0;
  std::uint16_t code_segment_;
  FarPtr start_entry_, shutdown_entry_, dispatch_entry_;
  std::array<Service, kServiceCount> services_{};

  // Construction order matters only in that every subsystem may reach the
  // frame fields above and the subsystems declared before it.
  Timer timer_;
  AssetInput assets_;
  XmsBlock xms_;
  Digital digital_;
  Poly poly_;
  SpeakerPwm speaker_;
  Fm fm_;
  Music music_;
  Joystick joystick_;
};

}  // namespace kova::driver
