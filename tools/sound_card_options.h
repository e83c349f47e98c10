#pragma once
// The command-line options that choose the virtual PC's Sound Blaster:
//   --sb-port P       base port, hexadecimal as on the card's jumpers (220 or 0x220), 210 to 2F0
//   --sb-irq N        interrupt line: 2, 3, 5, 7 or 10
//   --no-sound-card   a PC without a Sound Blaster
//   --dc-coupled      the cards' outputs without their coupling capacitor
#include <string>

#include "pc/pc.h"
#include "tools/options.h"

namespace kova::tools {

// Usage lines of the options above, for a command's --help text.
extern const char kSoundCardUsage[];

// When the reader stands on one of these options, applies it and returns
// true; `status` is then -1, or the usage-error status of a bad value.
bool take_sound_card_option(OptionReader& r, PcConfig& config, int& status);

// The values of --sb-port and --sb-irq: empty when taken, else why not.
std::string set_sb_port(const std::string& value, PcConfig& config);
std::string set_sb_irq(const std::string& value, PcConfig& config);

}  // namespace kova::tools
