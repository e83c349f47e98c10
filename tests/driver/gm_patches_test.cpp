// The 128 FM instruments: in General MIDI order, keeping the built-in rows
// programs rely on, and sounding on the OPL2 as their names say.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "driver/fm/gm_patches.h"
#include "pc/opl2_support.h"
#include "support/frequency_analysis.h"

namespace kova {
namespace {

using driver::kGeneralMidiPatches;

TEST(GeneralMidiPatches, FollowTheGeneralMidiProgramOrder) {
  const std::pair<int, const char*> anchors[] = {{0, "Acoustic Grand Piano"},
                                                 {16, "Drawbar Organ"},
                                                 {24, "Acoustic Guitar (nylon)"},
                                                 {32, "Acoustic Bass"},
                                                 {38, "Synth Bass 1"},
                                                 {40, "Violin"},
                                                 {56, "Trumpet"},
                                                 {73, "Flute"},
                                                 {80, "Lead 1 (square)"},
                                                 {89, "Pad 2 (warm)"},
                                                 {118, "Synth Drum"},
                                                 {127, "Gunshot"}};
  for (const auto& [program, name] : anchors) EXPECT_STREQ(kGeneralMidiPatches[program].name, name);
}

// The driver's built-in set has always had these rows; programs written for
// it count on them.
TEST(GeneralMidiPatches, KeepTheBuiltInRowsProgramsRelyOn) {
  const std::pair<int, std::array<std::uint8_t, 11>> rows[] = {
      {0, {0x01, 0x01, 0x4F, 0x12, 0xF1, 0xD3, 0x50, 0x7C, 0x00, 0x00, 0x06}},
      {4, {0x32, 0x01, 0x92, 0x8F, 0xFF, 0xFF, 0x11, 0x13, 0x00, 0x00, 0x0A}},
      {24, {0x31, 0x21, 0x16, 0x14, 0x73, 0x80, 0x8E, 0x9E, 0x00, 0x00, 0x0E}},
      {40, {0x11, 0xE4, 0x03, 0x52, 0x82, 0xF0, 0x97, 0xF2, 0x00, 0x00, 0x08}},
      {127, {0x24, 0x31, 0x54, 0x10, 0x55, 0x50, 0xFD, 0x2D, 0x00, 0x00, 0x0E}}};
  for (const auto& [program, bytes] : rows)
    EXPECT_EQ(0, std::memcmp(kGeneralMidiPatches[program].data, bytes.data(), 11)) << "program " << program;
}

TEST(GeneralMidiPatches, HoldValuesTheRegistersTake) {
  for (const auto& p : kGeneralMidiPatches) {
    SCOPED_TRACE(p.name);
    EXPECT_LE(p.data[8], 3) << "modulator waveform";
    EXPECT_LE(p.data[9], 3) << "carrier waveform";
    EXPECT_LE(p.data[10], 0x0F) << "feedback and connection";
    EXPECT_LE(std::strlen(p.short_name), 8u);
  }
}

bool is_built_in_row(int program) {
  return program == 0 || program == 4 || program == 24 || program == 40 || program == 127;
}

// One note of a program on channel 0 as the driver plays it: waveform
// selection on, the instrument's eleven registers, the F-number and block
// of the note (MIDI note minus 12 in the FM path), key on for `held` seconds.
std::vector<std::int16_t> play(int program, int midi_note, double held, double after) {
  static constexpr int kFnum[12] = {363, 385, 408, 432, 458, 485, 514, 544, 577, 611, 647, 686};
  static constexpr int kRegs[11] = {0x20, 0x23, 0x40, 0x43, 0x60, 0x63, 0x80, 0x83, 0xE0, 0xE3, 0xC0};
  opl2::Chip chip;
  chip.write(0x01, 0x20);
  chip.write(0xBD, 0xC0);
  for (int i = 0; i < 11; ++i) chip.write(kRegs[i], kGeneralMidiPatches[program].data[i]);
  const int m = midi_note - 12 - 1;
  test::set_frequency(chip, 0, kFnum[m % 12], m / 12, true);
  std::vector<std::int16_t> out = test::render(chip, std::size_t(held * opl2::kSampleRateHz));
  test::set_frequency(chip, 0, kFnum[m % 12], m / 12, false);
  std::vector<std::int16_t> rest = test::render(chip, std::size_t(after * opl2::kSampleRateHz));
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

std::size_t at(double seconds) { return std::size_t(seconds * opl2::kSampleRateHz); }

// The loudest 50 ms of the first half second.
double loudest(const std::vector<std::int16_t>& s) {
  double best = 0;
  for (double t = 0; t < 0.5; t += 0.025) best = std::max(best, test::rms(s, at(t), at(t + 0.05)));
  return best;
}

// Share of the energy (above the lowest octave, leaving out the constant
// offset of the half-wave waveforms) that lies on harmonics of half the
// note's frequency: a pitched tone, not noise.
double harmonic_share(const std::vector<std::int16_t>& s, int midi_note) {
  std::vector<std::int16_t> stretch(s.begin() + long(at(0.1)), s.begin() + long(at(0.1)) + 8192);
  const std::vector<double> power = test::power_spectrum(stretch);
  const double bin = double(opl2::kSampleRateHz) / 8192;
  const double base = 440.0 * std::pow(2.0, (midi_note - 69) / 12.0) / 2;
  double total = 0, harmonic = 0;
  for (std::size_t k = 1; k < power.size(); ++k) {
    double f = double(k) * bin;
    if (f < base) continue;
    total += power[k];
    double h = std::round(f / base);
    if (std::fabs(f - h * base) <= std::max(2.5 * bin, 0.02 * f)) harmonic += power[k];
  }
  return total > 0 ? harmonic / total : 0;
}

// Every pitched instrument (all but the sound effects from the reverse
// cymbal on) is heard, unclipped, and as a tone, low and high.
TEST(GeneralMidiPatches, EveryPitchedInstrumentSoundsAsAToneLowAndHigh) {
  for (int program = 0; program < 119; ++program) {
    for (int note : {48, 72}) {
      SCOPED_TRACE(std::string(kGeneralMidiPatches[program].name) + " at note " + std::to_string(note));
      std::vector<std::int16_t> s = play(program, note, 0.6, 0.0);
      EXPECT_GE(loudest(s), is_built_in_row(program) ? 100 : 600);
      EXPECT_LT(test::peak(s), 32767);
      EXPECT_GE(harmonic_share(s, note), 0.85);
    }
  }
}

// Organs, bowed strings, ensembles, brass, reeds, pipes, leads and pads go
// on while the key is held; struck and plucked instruments die away.
TEST(GeneralMidiPatches, HeldFamiliesSustainAndStruckOnesDecay) {
  auto range = [](int from, int to, std::vector<int>& v) {
    for (int p = from; p <= to; ++p)
      if (!is_built_in_row(p)) v.push_back(p);
  };
  std::vector<int> held, struck;
  range(16, 23, held), range(41, 44, held), range(48, 54, held), range(56, 95, held);
  range(0, 15, struck), range(24, 28, struck), range(32, 34, struck), range(36, 37, struck);
  range(45, 47, struck), range(104, 108, struck), range(112, 118, struck);
  for (int note : {60, 72}) {
    for (int program : held) {
      std::vector<std::int16_t> s = play(program, note, 1.0, 0.0);
      EXPECT_GE(test::rms(s, at(0.9), at(1.0)), 0.3 * loudest(s)) << kGeneralMidiPatches[program].name;
    }
    for (int program : struck) {
      std::vector<std::int16_t> s = play(program, note, 1.0, 0.0);
      EXPECT_LE(test::rms(s, at(0.9), at(1.0)), 0.5 * loudest(s)) << kGeneralMidiPatches[program].name;
    }
  }
}

}  // namespace
}  // namespace kova
