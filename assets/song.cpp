#include "assets/song.h"

#include <array>

#include "assets/midi.h"

namespace kova::assets {
namespace {

constexpr std::uint32_t kStep = kSongTicksPerQuarter / 4;  // a sixteenth note
constexpr std::uint32_t kBar = 16 * kStep;
constexpr std::uint32_t at(int bar, int step) { return std::uint32_t(bar) * kBar + std::uint32_t(step) * kStep; }

// Channel indexes (MIDI channel minus one).
constexpr int kBassChannel = 0, kArpChannel = 1, kPadChannel = 2, kLeadChannel = 3, kStabChannel = 4;
constexpr int kThumpChannel = 5;
constexpr int kDrumChannel = 9;

// General MIDI programs, and percussion notes the rhythm mode maps.
constexpr int kSynthBass = 38, kSawLead = 81, kWarmPad = 89, kSquareLead = 80, kSynthBrass = 62, kSynthDrum = 118;
constexpr int kKick = 36, kSnare = 38, kClosedHat = 42, kOpenHat = 46, kCrash = 49, kRide = 51;
constexpr int kLowTom = 45, kMidTom = 47, kHighTom = 50;

// The mix: each part's channel volume (controller 7). The driver scales a
// voice's output level by it and takes 95 and above as full level; the
// rhythm mode's drums are not scaled, so the melodic parts sit around them.
constexpr int kThumpVolume = 100, kBassVolume = 85, kArpVolume = 61, kPadVolume = 68, kLeadVolume = 82,
              kStabVolume = 85;

// The sections, by bar: which parts play.
struct Section {
  int first, last;  // bars, inclusive
  bool kick, snare, busy_hats, bass, rolling_bass, arp, pad, lead, stabs, ride;
};
constexpr Section kSections[] = {
    // first last kick snare hats16 bass roll  arp    pad    lead   stabs  ride
    {0, 3, true, false, false, true, false, false, false, false, false, false},   // intro
    {4, 7, true, true, true, true, false, true, false, false, false, false},      // build
    {8, 11, true, true, true, true, true, true, true, false, false, false},       // main
    {12, 15, true, true, true, true, true, true, true, true, false, false},       // main, lead
    {16, 19, false, false, true, false, false, true, true, false, false, false},  // breakdown
    {20, 27, true, true, true, true, true, true, true, true, false, true},        // peak
    {28, 31, true, true, true, true, true, true, false, false, true, false},      // stabs
    {32, 35, true, true, false, true, false, false, false, false, false, false},  // outro
};

const Section& section_of(int bar) {
  for (const Section& s : kSections)
    if (bar >= s.first && bar <= s.last) return s;
  return kSections[0];
}

// The harmony: Am, F, C, G, one chord a bar.
struct Chord {
  int bass;                // root, low
  std::array<int, 3> pad;  // close voicing around middle C
  std::array<int, 4> arp;  // the arpeggio's notes, an octave above the tune
};
constexpr Chord kChords[4] = {
    {33, {57, 60, 64}, {81, 84, 88, 93}},  // A minor
    {29, {57, 60, 65}, {77, 81, 84, 89}},  // F major
    {36, {55, 60, 64}, {79, 84, 88, 91}},  // C major
    {31, {55, 59, 62}, {79, 83, 86, 91}},  // G major
};
const Chord& chord_of(int bar) { return kChords[bar % 4]; }

// The lead tune, two four-bar phrases: (bar, step, length in steps, note).
struct TuneNote {
  int bar, step, length, note;
};
constexpr TuneNote kTune[] = {
    {0, 0, 3, 76},  {0, 3, 3, 74}, {0, 6, 2, 72},  {0, 8, 4, 69},  {0, 12, 4, 72}, {1, 0, 3, 72},  {1, 3, 3, 74},
    {1, 6, 2, 76},  {1, 8, 6, 77}, {1, 14, 2, 76}, {2, 0, 4, 79},  {2, 4, 2, 76},  {2, 6, 2, 74},  {2, 8, 4, 72},
    {2, 12, 4, 76}, {3, 0, 3, 74}, {3, 3, 3, 71},  {3, 6, 2, 74},  {3, 8, 6, 74},  {3, 14, 2, 72}, {4, 0, 3, 81},
    {4, 3, 3, 79},  {4, 6, 2, 76}, {4, 8, 4, 74},  {4, 12, 4, 76}, {5, 0, 3, 77},  {5, 3, 3, 76},  {5, 6, 2, 72},
    {5, 8, 8, 69},  {6, 0, 2, 72}, {6, 2, 2, 74},  {6, 4, 2, 76},  {6, 6, 2, 79},  {6, 8, 4, 76},  {6, 12, 4, 72},
    {7, 0, 3, 74},  {7, 3, 3, 71}, {7, 6, 2, 67},  {7, 8, 8, 69},
};

// A note that ends a little before its full length, so that the voice is
// free again before the next note needs one.
void gated(MidiTrack& t, std::uint32_t tick, std::uint32_t steps, int channel, int note, int velocity) {
  t.note(tick, steps * kStep - kStep / 4, channel, note, velocity);
}

// One hit of a percussion instrument. The rhythm mode sounds it on the
// note-on and lets it go on the note-off, so every hit is a pair, and two
// hits of one instrument never overlap. The bass drum is held for two
// sixteenths so that its low tail rings out; the others die away on their
// own within half a sixteenth.
void hit(MidiTrack& t, std::uint32_t tick, int note) {
  t.note(tick, note == kKick ? 2 * kStep : kStep / 2, kDrumChannel, note, 100);
}

// A melodic part: its name, its program and its channel volume, at tick 0
// of every pass (each pass begins with the instruments reset).
MidiTrack part(const char* name, int channel, int program, int volume) {
  MidiTrack t;
  t.text(0, 0x03, name);
  t.program(0, channel, program);
  t.controller(0, channel, 7, volume);
  return t;
}

MidiTrack conductor() {
  MidiTrack t;
  t.text(0, 0x03, "TECHNO4");
  t.text(0, 0x02, "Kova sound toolkit demonstration, original music");
  t.time_signature(0, 4, 2);
  t.tempo(0, kSongTempoUs);
  return t;
}

MidiTrack drums() {
  MidiTrack t;
  t.text(0, 0x03, "Drums");
  t.controller(0, kDrumChannel, 103, 1);  // rhythm mode, on every pass
  for (int bar = 0; bar < kSongBars; ++bar) {
    const Section& s = section_of(bar);
    // The last bar of a phrase ends in a fill: toms down the kit before a
    // new section (every eighth bar), a snare pickup at the other phrase ends.
    bool fill = bar % 4 == 3 && bar != 19;
    bool tom_fill = fill && bar % 8 == 7;
    bool crash = bar == 8 || bar == 20 || bar == 28;
    for (int step = 0; step < 16; ++step) {
      std::uint32_t tick = at(bar, step);
      if (s.kick && step % 4 == 0) hit(t, tick, kKick);
      if (tom_fill && step >= 12) {
        hit(t, tick, step == 12 ? kHighTom : step < 15 ? kMidTom : kLowTom);
      } else if (fill && (step == 12 || step == 14 || step == 15)) {
        hit(t, tick, kSnare);
      } else if (s.snare && (step == 4 || step == 12)) {
        hit(t, tick, kSnare);
      }
      // Hi-hats: off-beat eighths at first, sixteenths once the track runs.
      if (s.busy_hats ? true : step % 4 == 2) hit(t, tick, step % 4 == 2 ? kOpenHat : kClosedHat);
      if (crash && step == 0) hit(t, tick, kCrash);
      else if (s.ride && step % 4 == 2) hit(t, tick, kRide);
    }
    // The breakdown ends in a snare roll that doubles its speed.
    if (bar == 19)
      for (int step = 0; step < 16; ++step)
        if (step >= 8 || step % 2 == 0) hit(t, at(bar, step), kSnare);
  }
  return t;
}

// The rhythm mode's bass drum is pitched near 30 Hz, below what most
// speakers give back; a low A on a melodic voice under every kick gives the
// beat its thump. The instrument dies away within two sixteenths, but the
// note is held until the next kick: a voice released between the kicks
// would be the first free one the other parts' notes find, and the kick
// and those parts would take it from each other, reloading their
// instruments note after note.
MidiTrack thump() {
  MidiTrack t = part("Kick", kThumpChannel, kSynthDrum, kThumpVolume);
  for (int bar = 0; bar < kSongBars; ++bar) {
    if (!section_of(bar).kick) continue;
    for (int step = 0; step < 16; step += 4) gated(t, at(bar, step), 4, kThumpChannel, 33, 100);
  }
  return t;
}

MidiTrack bass() {
  MidiTrack t = part("Bass", kBassChannel, kSynthBass, kBassVolume);
  for (int bar = 0; bar < kSongBars; ++bar) {
    const Section& s = section_of(bar);
    if (!s.bass) continue;
    int root = chord_of(bar).bass;
    for (int step = 0; step < 16; ++step) {
      // Off-beat eighths, or the rolling sixteenths between the kicks with
      // every other one an octave up.
      if (s.rolling_bass ? step % 4 != 0 : step % 4 == 2)
        gated(t, at(bar, step), 1, kBassChannel, step % 4 == 2 ? root + 12 : root, 100);
    }
  }
  return t;
}

MidiTrack arpeggio() {
  MidiTrack t = part("Arpeggio", kArpChannel, kSquareLead, kArpVolume);
  static constexpr int kPattern[16] = {0, 1, 2, 3, 1, 2, 3, 2, 0, 2, 1, 3, 2, 1, 3, 1};
  for (int bar = 0; bar < kSongBars; ++bar) {
    if (!section_of(bar).arp) continue;
    for (int step = 0; step < 16; ++step)
      gated(t, at(bar, step), 1, kArpChannel, chord_of(bar).arp[kPattern[step]], 90);
  }
  return t;
}

MidiTrack pad() {
  MidiTrack t = part("Pad", kPadChannel, kWarmPad, kPadVolume);
  for (int bar = 0; bar < kSongBars; ++bar) {
    const Section& s = section_of(bar);
    if (!s.pad) continue;
    // Under the tune the pad plays only its two upper notes, so that the
    // lead has a voice of the six.
    const auto& chord = chord_of(bar).pad;
    for (std::size_t i = s.lead ? 1 : 0; i < chord.size(); ++i) gated(t, at(bar, 0), 16, kPadChannel, chord[i], 80);
  }
  return t;
}

MidiTrack lead() {
  MidiTrack t = part("Lead", kLeadChannel, kSawLead, kLeadVolume);
  for (int bar = 0; bar < kSongBars; ++bar) {
    if (!section_of(bar).lead) continue;
    // Bars 12 to 15 play the first phrase; the peak plays both.
    int phrase_bar = (bar - (bar >= 20 ? 20 : 12)) % 8;
    for (const TuneNote& n : kTune)
      if (n.bar == phrase_bar) gated(t, at(bar, n.step), std::uint32_t(n.length), kLeadChannel, n.note, 100);
  }
  return t;
}

MidiTrack stabs() {
  MidiTrack t = part("Stabs", kStabChannel, kSynthBrass, kStabVolume);
  for (int bar = 0; bar < kSongBars; ++bar) {
    if (!section_of(bar).stabs) continue;
    // Syncopated chord hits: the "and" of one, and the second sixteenth after three.
    for (int step : {2, 9, 14})
      for (int n : chord_of(bar).pad) gated(t, at(bar, step), 1, kStabChannel, n + 12, 100);
  }
  return t;
}

}  // namespace

std::vector<std::uint8_t> make_song() {
  return encode_midi_file(kSongTicksPerQuarter,
                          {conductor(), drums(), thump(), bass(), arpeggio(), pad(), lead(), stabs()}, kSongTicks);
}

}  // namespace kova::assets
