#include <stdexcept>

#include "driver/frame/driver.h"
#include "pc/devices/opl2/opl2_ports.h"

namespace kova::driver {

Driver::Driver(rtl::Runtime& runtime)
    : m_(runtime.machine()),
      rt_(runtime),
      code_segment_(rtl::kProgramCodeSegment),
      timer_(*this),
      assets_(*this),
      xms_(*this),
      digital_(*this),
      poly_(*this),
      speaker_(*this),
      fm_(*this),
      music_(*this),
      joystick_(*this) {
  FarPtr area = runtime.alloc_static(kDataAreaBytes);
  if (area.is_null()) throw GuestFault("no room for the driver's data area");
  data_segment_ = area.segment;
  // The subsystems reserve their guest buffers on first use of data_alloc,
  // which needs the segment; they do so in their own set-up below.
  timer_.init();
  assets_.init();
  xms_.init();
  digital_.init();
  poly_.init();
  speaker_.init();
  fm_.init();
  music_.init();
  joystick_.init();

  dispatch_entry_ = add_routine("dispatch_service", [this](Regs& r) { dispatch_service(r); });
  start_entry_ = add_routine("driver_start", [this](Regs& r) { driver_start(r); });
  shutdown_entry_ = add_routine("driver_shutdown", [this](Regs& r) { driver_shutdown(r); });
  set_service(KvService::kDriverPresent, [](Regs& r) {
    r.ax = kPresentAx;
    r.dx = kPresentDx;
  });
  set_service(KvService::kDriverRelease, [this](Regs& r) { driver_release(r); });
}

FarPtr Driver::data_alloc(std::uint16_t bytes, std::uint16_t align) {
  std::uint32_t start = (std::uint32_t(data_next_) + align - 1) / align * align;
  if (start + bytes > kDataAreaBytes) throw std::logic_error("driver data area is full");
  data_next_ = std::uint16_t(start + bytes);
  return FarPtr(data_segment_, std::uint16_t(start));
}

FarPtr Driver::add_routine(const std::string& name, NativeRoutine routine) {
  return m_.code().add(code_segment_, name, std::move(routine));
}

void Driver::set_service(KvService number, Service service) { set_service(int(number), std::move(service)); }

void Driver::set_service(int number, Service service) {
  if (number < 0 || number >= kServiceCount) throw std::logic_error("service number out of range");
  services_[number] = std::move(service);
}

void Driver::dispatch_service(Regs& regs) {
  ++busy_count;
  const Regs saved = regs;
  Regs r = regs;
  r.ds = data_segment_;
  r.flags &= std::uint16_t(~flag::kDirection);
  r.es = r.dx;
  int number = r.ah();
  std::uint16_t ax = kServiceFailed, dx = saved.dx;
  if (number < kServiceCount && services_[number]) {
    services_[number](r);
    ax = r.ax;
    dx = r.dx;
  }
  if (background_pending) {
    background_pending = 0;
    timer_.background_service();
  }
  regs = saved;  // every register and the caller's flags come back as they were
  --busy_count;
  regs.ax = ax;
  regs.dx = dx;
}

void Driver::driver_start(Regs& regs) {
  const Regs saved = regs;
  m_.cli();
  assets_.clear_counted_names();
  saved_int63 = m_.vector(kServiceVector);
  m_.set_vector(kServiceVector, dispatch_entry_);
  timer_.reset_background_stack();
  fm_.fm_clear_chip();
  fm_.fm_write(opl2_register::kTest, opl2_register::kWaveformSelectEnable);
  saved_int8 = m_.vector(kTimerVector);
  m_.set_vector(kTimerVector, timer_.interrupt_address());
  timer_.set_timer_rate(kDriverTimerDivisor);
  timer_.timer_divisor = kDriverTimerDivisor;
  regs = saved;
  m_.sti();
}

// What shutdown and service 37 both do: stop the sequencer and the FM chip,
// put the timer back at the BIOS rate, close the asset, give both vectors back.
void Driver::close_down() {
  music_.song_halt();
  fm_.fm_clear_chip();
  timer_.timer_normal();
  assets_.asset_close();
  m_.set_vector(kTimerVector, saved_int8);
  m_.set_vector(kServiceVector, saved_int63);
}

void Driver::driver_shutdown(Regs& regs) {
  const Regs saved = regs;
  m_.cli();
  digital_.voice_stop();
  close_down();
  xms_.free_block();
  regs = saved;
  m_.sti();
}

// Service 37 leaves digitized output (the library stops it first through
// service 4) and the extended-memory block alone.
void Driver::driver_release(Regs& regs) {
  const Regs saved = regs;
  close_down();
  regs = saved;
}

}  // namespace kova::driver
