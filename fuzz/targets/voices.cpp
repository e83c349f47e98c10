// Digitized voices, played as a program plays them: the card detected once
// for a PC kept over many inputs, each voice started from guest memory or
// from a file of the DOS folder, the automatic poll on, until the voice ends
// or a second of virtual time has passed, then halted.
#include "fuzz/harness/guest.h"
#include "fuzz/harness/target.h"

namespace kova::fuzz {
namespace {

constexpr double kBoundSeconds = 1.0;
const FarPtr kImage(0x3000, 0);

enum class Source {
  kVocImage,  // service 6
  kVocFile,   // service 5
  kWavImage,  // service 58
  kWavFile,   // service 59
  kRawFile,   // service 63: the input is the pack mode (1 byte), the rate
              // (2 bytes, little-endian), then the file's bytes
};
constexpr std::size_t kRawPrefix = 3;

constexpr int kInputsPerPc = 64;

PcConfig card_config() { return fuzz_config(false); }
bool detect_card(Guest&) { return kv_dsp_detect() != -1; }

void play(Source source, const std::uint8_t* data, std::size_t size) {
  if (source == Source::kRawFile && size < kRawPrefix) return;
  static KeptGuest kept(kBoundSeconds, card_config, detect_card, kInputsPerPc);
  Guest* guest = kept.next();
  if (!guest) return;
  Guest& g = *guest;
  switch (source) {
    case Source::kVocImage: kv_voc_start_image(g.put(kImage, data, size)); break;
    case Source::kVocFile:
      write_scratch("VOICE.VOC", data, size);
      kv_voc_stream_file("VOICE.VOC");
      break;
    case Source::kWavImage: kv_wav_start_image(g.put(kImage, data, size)); break;
    case Source::kWavFile:
      write_scratch("VOICE.WAV", data, size);
      kv_wav_stream_file("VOICE.WAV");
      break;
    case Source::kRawFile:
      write_scratch("SAMPLES.RAW", data + kRawPrefix, size - kRawPrefix);
      kv_raw_stream_file("SAMPLES.RAW", unsigned(data[1] | (data[2] << 8)), data[0]);
      break;
  }
  kv_voice_autopoll(1);
  g.idle(kBoundSeconds, [] { return kv_voice_busy() == 0; });
  // A voice that says it plays while the DSP has no transfer running
  // waits for a transfer that nothing starts: it would never end.
  if (kv_voice_busy() && !g.pc().sound_blaster()->dsp().busy_transfer())
    finding("the voice is busy with no transfer running; it never ends");
  kv_voice_halt();
  if (kv_voice_busy()) kept.renew();
}

template <Source S>
void play(const std::uint8_t* data, std::size_t size) {
  play(S, data, size);
}

[[maybe_unused]] const bool added =
    add_target("voc_image", play<Source::kVocImage>) && add_target("voc_file", play<Source::kVocFile>) &&
    add_target("wav_image", play<Source::kWavImage>) && add_target("wav_file", play<Source::kWavFile>) &&
    add_target("raw", play<Source::kRawFile>);

}  // namespace
}  // namespace kova::fuzz
