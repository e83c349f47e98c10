// The PC speaker as a one-voice instrument: the latest note-on of one MIDI
// channel sounds as a square wave from timer channel 2 (mode 3) until the
// channel's next note or until all notes are switched off.
#include <cmath>

#include "driver/frame/driver.h"
#include "driver/music/midi.h"
#include "pc/machine/pit_ports.h"

namespace kova::driver {

namespace {
constexpr std::uint8_t kLowestNote = 9;  // transposed 9 = MIDI note 21 (A0, 27.5 Hz)

std::array<std::uint16_t, 128> make_divisor_table() {
  std::array<std::uint16_t, 128> table{};
  for (int i = kLowestNote; i < 128; ++i) {
    // Equal temperament with MIDI note 69 at 440 Hz, to the nearest hertz;
    // index i is MIDI note i + 12.
    const long hz = std::lround(440.0 * std::exp2((i + 12 - 69) / 12.0));
    table[std::size_t(i)] = std::uint16_t(kTimerHz / std::uint32_t(hz));
  }
  return table;
}
}  // namespace

const std::array<std::uint16_t, 128>& speaker_divisor_table() {
  static const std::array<std::uint16_t, 128> table = make_divisor_table();
  return table;
}

void Music::speaker_note(std::uint8_t kind, int channel, std::uint8_t note, std::uint8_t velocity) {
  // Note-offs leave the tone on; MIDI notes 0-11 wrap to 244-255 and have no entry.
  if (channel != speaker_channel || kind != midi::kNoteOn || velocity == 0) return;
  if (note < kLowestNote || note > 127) return;
  Machine& m = d_.machine();
  using namespace pit_port;
  std::uint8_t port_b = m.in(kPortB);
  if (port_b & kSpeakerData) {
    port_b = std::uint8_t(port_b & ~kSpeakerData);
    m.out(kPortB, port_b);
  }
  m.out(kControl, kChannel2SquareWave);
  const std::uint16_t d = speaker_divisor_table()[note];
  speaker_divisor = d;
  m.out(kChannel2, std::uint8_t(d));
  m.out(kChannel2, std::uint8_t(d >> 8));
  m.out(kPortB, std::uint8_t(port_b | kGate2 | kSpeakerData));
}

}  // namespace kova::driver
