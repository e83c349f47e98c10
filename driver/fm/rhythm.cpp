// Rhythm mode: OPL2 channels 6-8 become five percussion instruments keyed by
// bits of register 0xBD (bass drum on channel 6; hi-hat and snare on 7;
// tom-tom and top cymbal on 8).
#include "driver/frame/driver.h"
#include "pc/devices/opl2/opl2_ports.h"

namespace kova::driver {

namespace {

constexpr std::uint8_t kBass = 0x10, kSnare = 0x08, kTom = 0x04, kCymbal = 0x02, kHiHat = 0x01;

// The instrument of each percussion-channel note from 35 (acoustic bass
// drum) to 68 (low agogo).
constexpr std::uint8_t kFirstPercussionNote = 35;
constexpr std::uint8_t kPercussionMap[34] = {
    kBass,   kBass,  kHiHat, kSnare, kHiHat, kSnare, kBass,   kHiHat,  // 35-42
    kBass,   kHiHat, kTom,   kHiHat, kTom,   kTom,   kCymbal, kTom,    // 43-50
    kCymbal, kHiHat, kHiHat, kTom,   kTom,   kHiHat, kTom,    kTom,    // 51-58
    kTom,    kTom,   kTom,   kTom,   kHiHat, kHiHat, kHiHat,  kHiHat,  // 59-66
    kTom,    kTom,                                                     // 67-68
};

struct RegWrite {
  std::uint8_t reg, value;
};
// Set-up of the percussion operators. The fixed pitches: channel 6 F-number
// 312, channel 7 515, channel 8 343, all block 2 with the key bits clear.
// Register 0xBD is rewritten (and timer register 8 cleared) between the
// operator groups.
constexpr RegWrite kRhythmSetup[] = {
    {0xBD, 0xE0},
    {0x08, 0x00},
    // bass drum, channel 6 (operators 0x10 and 0x13)
    {0xA6, 0x38},
    {0xB6, 0x09},
    {0x50, 0x0B},
    {0xC6, 0x00},
    {0x70, 0xA8},
    {0x90, 0x4C},
    {0x30, 0x00},
    {0xF0, 0x00},
    {0x53, 0x04},
    {0x73, 0xD6},
    {0x93, 0x4F},
    {0x33, 0x00},
    {0xF3, 0x00},
    {0xBD, 0xE0},
    {0x08, 0x00},
    {0xBD, 0xE0},
    {0x08, 0x00},
    // channel 7, hi-hat operator 0x11
    {0xA7, 0x03},
    {0xB7, 0x0A},
    {0x51, 0x0D},
    {0xC7, 0x01},
    {0x71, 0xFA},
    {0x91, 0x8C},
    {0x31, 0x01},
    {0xF1, 0x00},
    {0xBD, 0xE0},
    {0x08, 0x00},
    {0xBD, 0xE0},
    {0x08, 0x00},
    // channel 8, tom-tom operator 0x12
    {0xA8, 0x57},
    {0xB8, 0x09},
    {0x52, 0x00},
    {0xC8, 0x01},
    {0x72, 0xF7},
    {0x92, 0xB5},
    {0x32, 0x04},
    {0xF2, 0x00},
    {0xBD, 0xE0},
    {0x08, 0x00},
    {0xBD, 0xE0},
    {0x08, 0x00},
    // snare drum operator 0x14
    {0x54, 0x07},
    {0x74, 0xF8},
    {0x94, 0x47},
    {0x34, 0x0C},
    {0xF4, 0x00},
    {0xBD, 0xE0},
    {0x08, 0x00},
    {0xBD, 0xE0},
    {0x08, 0x00},
    // top cymbal operator 0x15
    {0x55, 0x0D},
    {0x75, 0xF5},
    {0x95, 0xA5},
    {0x35, 0x01},
    {0xF5, 0x00},
    {0xBD, 0xE0},
    {0x08, 0x00},
};
static_assert(sizeof kRhythmSetup / sizeof kRhythmSetup[0] == 59);

}  // namespace

std::uint8_t Fm::percussion_bit(std::uint8_t note) {
  const int i = note - kFirstPercussionNote;
  if (i < 0 || i >= int(sizeof kPercussionMap)) return 0;
  return kPercussionMap[i];
}

void Fm::rhythm_on() {
  rhythm_shadow = kRhythmBD;
  rhythm_flag = 1;
  fm_write(opl2_register::kRhythm, kRhythmBD);
  // Melodic notes never claim the percussion channels.
  for (int v = 6; v < kFmVoices; ++v) {
    voices[std::size_t(v)].voice_channel = kVoiceRhythm;
    voices[std::size_t(v)].voice_program = kNoProgram;
  }
  for (const RegWrite& w : kRhythmSetup) fm_write(w.reg, w.value);
  fm_write(opl2_register::kRhythm, kRhythmBD);
  fm_write(opl2_register::kCsmNoteSelect, 0x00);
  rhythm_shadow = kRhythmBD;
}

void Fm::rhythm_off() {
  rhythm_shadow = kMelodicBD;
  rhythm_flag = 0;
  fm_write(opl2_register::kRhythm, kMelodicBD);
  for (int v = 6; v < kFmVoices; ++v) {
    voices[std::size_t(v)].voice_channel = kVoiceUnassigned;
    voices[std::size_t(v)].voice_program = kNoProgram;
  }
}

}  // namespace kova::driver
