// A WAV file as the microphone's signal (what kova record --input hears),
// recorded through the driver at a rate the input's length picks, for half
// a second of virtual time, on a PC kept over many inputs with its card
// detected once (the microphone plugged in anew for each).
#include <stdexcept>

#include "fuzz/harness/guest.h"
#include "fuzz/harness/target.h"

namespace kova::fuzz {
namespace {

constexpr double kRecordSeconds = 0.5;

constexpr int kInputsPerPc = 64;

PcConfig card_config() { return fuzz_config(false); }
bool detect_card(Guest&) { return kv_dsp_detect() != -1; }

void record(const std::uint8_t* data, std::size_t size) {
  static KeptGuest kept(kRecordSeconds, card_config, detect_card, kInputsPerPc);
  Guest* guest = kept.next();
  if (!guest) return;
  SbDsp& dsp = guest->pc().sound_blaster()->dsp();
  try {
    dsp.set_microphone(Microphone::from_file(write_scratch("voice.wav", data, size)));
  } catch (const std::runtime_error&) {
    return;  // a WAV file the PC cannot hear is refused before the recording
  }
  dsp.cue_microphone();  // as kova record starts the input with the recording
  const unsigned rates[] = {4000, 11025, 22050, 44100};
  if (kv_raw_capture("TAKE.RAW", rates[size % 4]) != 0) return;
  for (int i = 0; i < 25; ++i) {
    guest->idle(kRecordSeconds / 25);
    kv_raw_capture_step();
  }
  kv_raw_capture_end();
}

[[maybe_unused]] const bool added = add_target("microphone", record);

}  // namespace
}  // namespace kova::fuzz
