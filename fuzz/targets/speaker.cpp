// WAV and VOC images played on the PC speaker by pulse-width modulation
// (services 64 and 27, by the image's signature), for a second of virtual
// time at most.
#include <cstring>

#include "fuzz/harness/guest.h"
#include "fuzz/harness/target.h"

namespace kova::fuzz {
namespace {

constexpr double kBoundSeconds = 1.0;
const FarPtr kImage(0x3000, 0);

void play(const std::uint8_t* data, std::size_t size) {
  Guest g(kBoundSeconds, fuzz_config(false));
  const FarPtr image = g.put(kImage, data, size);
  if (size >= 8 && std::memcmp(data, "Creative", 8) == 0) {
    kv_speaker_start_voc(image);
  } else {
    kv_speaker_start_wav(image);
  }
  g.idle(kBoundSeconds, [] { return kv_speaker_busy() == 0; });
  kv_speaker_halt();
}

[[maybe_unused]] const bool added = add_target("speaker", play);

}  // namespace
}  // namespace kova::fuzz
