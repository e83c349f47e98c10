// Resource files (service 20): the entries the file's own directory names
// (its first four) and one it may lack are opened by name and read whole
// (services 23, 24), line by line (service 26), streamed as a voice
// (service 5) and loaded into the XMS block (service 73). The card is
// detected and the block reserved once for a PC kept over a few inputs
// (renewed before their entries fill the block's 62 assets).
#include <string>
#include <vector>

#include "fuzz/harness/guest.h"
#include "fuzz/harness/target.h"

namespace kova::fuzz {
namespace {

constexpr double kVoiceSeconds = 0.2;
const FarPtr kBuffer(0x3000, 0);
constexpr unsigned kReadBytes = 4096;
constexpr int kMaxReads = 64;  // 256 KiB of an entry at most
constexpr std::size_t kEntryBytes = 25, kNameAt = 12, kNameBytes = 13;

// Names of the first entries as the directory spells them (what a program
// that knows the file would ask for).
std::vector<std::string> entry_names(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> names;
  for (std::size_t k = 0; k < 4; ++k) {
    const std::size_t at = 2 + kEntryBytes * k + kNameAt;
    if (at + kNameBytes > size) break;
    std::string name;
    for (std::size_t i = 0; i < kNameBytes - 1 && data[at + i] > ' ' && data[at + i] < 0x7F; ++i)
      name.push_back(char(data[at + i]));
    if (!name.empty()) names.push_back(name);
  }
  names.push_back("DING.WAV");
  return names;
}

constexpr int kInputsPerPc = 8;
bool card = false;

PcConfig with_xms() {
  PcConfig c = fuzz_config(false);
  c.xms_kib = 128;
  return c;
}

bool set_up(Guest&) {
  card = kv_dsp_detect() != -1;
  kv_xms_alloc(64);
  return true;
}

void open_entries(const std::uint8_t* data, std::size_t size) {
  static KeptGuest kept(8.0, with_xms, set_up, kInputsPerPc);
  Guest& g = *kept.next();
  write_scratch("GAME.RES", data, size);
  kv_resource_open("GAME.RES");
  for (const std::string& name : entry_names(data, size)) {
    if (kv_asset_open(name.c_str()) >= 0) {
      for (int i = 0; i < kMaxReads && kv_asset_read(kBuffer, kReadBytes) == kReadBytes; ++i) {
      }
    }
    if (kv_asset_open(name.c_str()) >= 0) {
      for (int i = 0; i < 8; ++i) kv_asset_line(kBuffer, 80);
    }
    if (card && kv_voc_stream_file(name.c_str()) == 0) {
      kv_voice_autopoll(1);
      g.idle(kVoiceSeconds, [] { return kv_voice_busy() == 0; });
      kv_voice_halt();
    }
    kv_xms_load_asset(name.c_str());
  }
}

[[maybe_unused]] const bool added = add_target("resource", open_entries);

}  // namespace
}  // namespace kova::fuzz
