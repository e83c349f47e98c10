// A WAV file as the microphone's signal (what kova record --input hears),
// recorded through the driver at a rate the input's length picks, for half
// a second of virtual time.
#include <stdexcept>

#include "fuzz/harness/guest.h"
#include "fuzz/harness/target.h"

namespace kova::fuzz {
namespace {

constexpr double kRecordSeconds = 0.5;

void record(const std::uint8_t* data, std::size_t size) {
  PcConfig config = fuzz_config(false);
  config.sb_microphone_wav = write_scratch("voice.wav", data, size);
  std::unique_ptr<Guest> g;
  try {
    g = std::make_unique<Guest>(kRecordSeconds, config);
  } catch (const GuestFault&) {
    throw;
  } catch (const std::runtime_error&) {
    return;  // a WAV file the PC cannot hear is refused when it is built
  }
  if (kv_dsp_detect() == -1) return;
  const unsigned rates[] = {4000, 11025, 22050, 44100};
  if (kv_raw_capture("TAKE.RAW", rates[size % 4]) != 0) return;
  for (int i = 0; i < 25; ++i) {
    g->idle(kRecordSeconds / 25);
    kv_raw_capture_step();
  }
  kv_raw_capture_end();
  kv_dsp_release();
}

[[maybe_unused]] const bool added = add_target("microphone", record);

}  // namespace
}  // namespace kova::fuzz
