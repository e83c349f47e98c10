// A client program of the Kova library: starts the driver, asks for the
// presence service (36) through the call gate, prints AX and DX in hex and
// shuts the driver down. It runs on a virtual PC made with one call.
#include <kova/kvlib.h>
#include <kova/pc.h>

static int client_main() {
  kova::kv_driver_start();
  kova::kv_gate(kova::KvService::kDriverPresent, 0, 0, 0, 0);
  kova::rtl::printf("AX=%04X DX=%04X\n", kova::kv_result_ax, kova::kv_result_dx);
  kova::kv_driver_shutdown();
  return 0;
}

int main() {
  kova::Pc pc;
  return pc.run(client_main);
}
