// WAV and VOC images in the driver's sample mixer (services 51 and 65, by
// the image's signature): one channel plays the image from conventional
// memory at its own pitch, another the same bytes loaded into the XMS block
// (service 73) a fifth higher, for a second of virtual time at most.
#include <cstring>

#include "fuzz/harness/guest.h"
#include "fuzz/harness/target.h"

namespace kova::fuzz {
namespace {

constexpr double kBoundSeconds = 1.0;
const FarPtr kImage(0x3000, 0);
constexpr int kNaturalPitch = 57;

PcConfig with_xms() {
  PcConfig c = fuzz_config(false);
  c.xms_kib = 128;
  return c;
}

void play(const std::uint8_t* data, std::size_t size) {
  Guest g(kBoundSeconds, with_xms());
  if (kv_dsp_detect() == -1) return;
  const bool voc = size >= 8 && std::memcmp(data, "Creative", 8) == 0;
  auto sound = voc ? kv_poly_sound_voc : kv_poly_sound_wav;
  kv_poly_begin();
  sound(g.put(kImage, data, size), 0, kNaturalPitch);
  write_scratch("SOUND.BIN", data, size);
  if (kv_xms_alloc(64) == 0) {
    const std::uint32_t asset = kv_xms_load_asset("SOUND.BIN");
    if (asset != 0xFFFF) sound(FarPtr(0, std::uint16_t(asset)), 1, kNaturalPitch + 7);
  }
  g.idle(kBoundSeconds, [] { return kv_poly_sounding(0) == 0 && kv_poly_sounding(1) == 0; });
  kv_poly_end();
  kv_dsp_release();
}

[[maybe_unused]] const bool added = add_target("mixer", play);

}  // namespace
}  // namespace kova::fuzz
