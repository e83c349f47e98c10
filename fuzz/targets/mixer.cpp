// WAV and VOC images in the driver's sample mixer (services 51 and 65, by
// the image's signature): one channel plays the image from conventional
// memory at its own pitch, another the same bytes loaded into the XMS block
// (service 73) a fifth higher, for a second of virtual time at most. The
// card is detected and the block reserved once for a PC kept over a few
// inputs (the block takes 62 assets and 64 KiB: the PC is renewed before
// the inputs of a corpus would fill it).
#include <cstring>

#include "fuzz/harness/guest.h"
#include "fuzz/harness/target.h"

namespace kova::fuzz {
namespace {

constexpr double kBoundSeconds = 1.0;
const FarPtr kImage(0x3000, 0);
constexpr int kNaturalPitch = 57;

constexpr int kInputsPerPc = 8;

PcConfig with_xms() {
  PcConfig c = fuzz_config(false);
  c.xms_kib = 128;
  return c;
}

bool detect_card(Guest&) { return kv_dsp_detect() != -1 && kv_xms_alloc(64) == 0; }

void play(const std::uint8_t* data, std::size_t size) {
  static KeptGuest kept(kBoundSeconds, with_xms, detect_card, kInputsPerPc);
  Guest* guest = kept.next();
  if (!guest) return;
  Guest& g = *guest;
  const bool voc = size >= 8 && std::memcmp(data, "Creative", 8) == 0;
  auto sound = voc ? kv_poly_sound_voc : kv_poly_sound_wav;
  kv_poly_begin();
  sound(g.put(kImage, data, size), 0, kNaturalPitch);
  write_scratch("SOUND.BIN", data, size);
  const std::uint32_t asset = kv_xms_load_asset("SOUND.BIN");
  if (asset != 0xFFFF) sound(FarPtr(0, std::uint16_t(asset)), 1, kNaturalPitch + 7);
  g.idle(kBoundSeconds, [] { return kv_poly_sounding(0) == 0 && kv_poly_sounding(1) == 0; });
  kv_poly_end();
}

[[maybe_unused]] const bool added = add_target("mixer", play);

}  // namespace
}  // namespace kova::fuzz
