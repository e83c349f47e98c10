// The call gate, the two far entry points, and the library's per-program driver.
#include "driver/frame/driver.h"
#include "kvlib/kvlib.h"
#include "pc/rtl/runtime.h"

namespace kova {

std::uint16_t kv_result_ax = 0;
std::uint16_t kv_result_bx = 0;
std::uint16_t kv_result_dx = 0;
std::uint16_t kv_result_di = 0;

driver::Driver& kv_linked_driver() { return rtl::current().statics<driver::Driver>(); }

std::uint16_t kv_gate(std::uint16_t service, std::uint16_t al, std::uint16_t bx, std::uint16_t dx,
                      std::uint16_t di) {
  Regs r;
  r.ax = std::uint16_t(((service & 0xFF) << 8) | (al & 0xFF));
  r.bx = bx;
  r.dx = dx;
  r.di = di;
  rtl::int86(kServiceVector, r);
  kv_result_ax = r.ax;
  kv_result_bx = r.bx;
  kv_result_dx = r.dx;
  kv_result_di = r.di;
  return r.ax;
}

void kv_driver_start() {
  driver::Driver& d = kv_linked_driver();
  Regs r;
  d.machine().call_far(d.start_address(), r);
}

void kv_driver_shutdown() {
  driver::Driver& d = kv_linked_driver();
  Regs r;
  d.machine().call_far(d.shutdown_address(), r);
}

}  // namespace kova
