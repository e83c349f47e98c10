#include "tools/sound_card_options.h"

#include <cstdlib>

namespace kova::tools {

const char kSoundCardUsage[] =
    "  --sb-port P       the Sound Blaster's base port, hexadecimal (default 220)\n"
    "  --sb-irq N        its interrupt line: 2, 3, 5, 7 or 10 (default 7)\n"
    "  --no-sound-card   a PC without a Sound Blaster\n"
    "  --dc-coupled      the sound card's output as the plain sum of its sources,\n"
    "                    offsets and all, without the coupling capacitor's high-pass\n";

namespace {
bool parse_number(const std::string& s, int base, long& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtol(s.c_str(), &end, base);
  return *end == '\0';
}
}  // namespace

std::string set_sb_port(const std::string& v, PcConfig& config) {
  std::string digits = v.rfind("0x", 0) == 0 || v.rfind("0X", 0) == 0 ? v.substr(2) : v;
  long n = 0;
  if (!parse_number(digits, 16, n) || n < 0x210 || n > 0x2F0 || n % 0x10 != 0)
    return "--sb-port takes a port from 210 to 2F0 in steps of 10 (hexadecimal), not '" + v + "'";
  config.sb_port = std::uint16_t(n);
  return {};
}

std::string set_sb_irq(const std::string& v, PcConfig& config) {
  long n = 0;
  if (!parse_number(v, 10, n) || (n != 2 && n != 3 && n != 5 && n != 7 && n != 10))
    return "--sb-irq takes 2, 3, 5, 7 or 10, not '" + v + "'";
  config.sb_irq = int(n);
  return {};
}

bool take_sound_card_option(OptionReader& r, PcConfig& config, int& status) {
  status = -1;
  if (r.is("--no-sound-card")) {
    config.sound_blaster = false;
    return true;
  }
  if (r.is("--dc-coupled")) {
    config.ac_coupled_output = false;
    return true;
  }
  if (!r.is("--sb-port") && !r.is("--sb-irq")) return false;
  std::string v;
  if (!r.value(v)) {
    status = r.error();
    return true;
  }
  const std::string why = r.is("--sb-port") ? set_sb_port(v, config) : set_sb_irq(v, config);
  if (!why.empty()) status = r.fail(why);
  return true;
}

}  // namespace kova::tools
