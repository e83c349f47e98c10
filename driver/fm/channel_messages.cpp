// MIDI channel messages for the FM synthesizer: notes with the driver's
// octave transposition, the controllers it knows, program changes, and the
// direct note and program services 16 to 18.
#include "driver/frame/driver.h"
#include "driver/music/midi.h"
#include "pc/devices/opl2/opl2_ports.h"

namespace kova::driver {

namespace {
// Voices count notes from MIDI note 12 (the lowest C the blocks reach).
constexpr std::uint8_t kNoteTranspose = std::uint8_t(-12);
constexpr int kRhythmChannel = 9;      // the percussion channel, played through the note map
constexpr int kFirstDrumChannel = 11;  // 11..15: one percussion instrument each
}  // namespace

// The key bit of register 0xBD that a note of `channel` toggles in rhythm
// mode, or 0 when the note is no percussion note.
std::uint8_t Fm::drum_bit(int channel, std::uint8_t note) {
  if (channel == kRhythmChannel) return percussion_bit(note);
  if (channel >= kFirstDrumChannel) return std::uint8_t(0x10 >> (channel - kFirstDrumChannel));
  return 0;
}

void Fm::init_channel_services() {
  d_.set_service(KvService::kFmNoteOn, [this](Regs& r) {
    d_.music().midi_event_out(std::uint8_t(midi::kNoteOn | (r.al() & midi::kChannelMask)), r.bh(), r.bl());
  });
  d_.set_service(KvService::kFmNoteOff, [this](Regs& r) {
    d_.music().midi_event_out(std::uint8_t(midi::kNoteOff | (r.al() & midi::kChannelMask)), r.bh(), 0);
  });
  d_.set_service(KvService::kFmProgram, [this](Regs& r) {
    if (r.al() < kMidiChannels) fm_program_change(r.al(), r.bl());
  });
}

void Fm::fm_channel_message(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
  const int channel = status & midi::kChannelMask;
  const std::uint8_t kind = status & midi::kKindMask;
  switch (kind) {
    case midi::kNoteOff:
    case midi::kNoteOn: note_event(kind, channel, data1, data2); break;
    case midi::kControlChange: controller(channel, data1, data2); break;
    case midi::kProgramChange: fm_program_change(channel, data1); break;
    default:  // key pressure, channel pressure, pitch bend: not played
      break;
  }
}

void Fm::note_event(std::uint8_t kind, int channel, std::uint8_t note, std::uint8_t velocity) {
  const bool drums = rhythm_mode() && channel == kRhythmChannel;
  const std::uint8_t played = drums ? note : std::uint8_t(note + kNoteTranspose);
  if (d_.output_flags & output_flag::kSpeaker) {
    d_.music().speaker_note(kind, channel, played, velocity);
    return;
  }
  melodic_voices = rhythm_mode() ? 6 : kFmVoices;
  if (rhythm_mode()) {
    const std::uint8_t bit = drum_bit(channel, note);
    if (bit != 0) {
      // Note-on and note-off alike toggle the instrument's key bit.
      rhythm_shadow ^= bit;
      fm_write(opl2_register::kRhythm, rhythm_shadow);
      return;
    }
    if (drums) return;  // a channel-9 note the percussion map has no instrument for
  }
  if (kind == midi::kNoteOn && velocity != 0) {
    fm_note_on(channel, played);
  } else {
    fm_note_off(channel, played);
  }
}

void Fm::controller(int channel, std::uint8_t number, std::uint8_t value) {
  ChannelState& ch = channels[std::size_t(channel)];
  switch (number) {
    case midi::kVolume: ch.channel_volume = value; break;
    case midi::kRhythmMode:
      if (value == 1) rhythm_on();
      else if (value == 0) rhythm_off();
      break;
    case midi::kPitchUp: ch.pitch_offset = std::uint8_t(value | 0x80); break;
    case midi::kPitchDown: ch.pitch_offset = value; break;
    case midi::kAllNotesOff: d_.music().all_notes_off(channel); break;
    default: break;
  }
}

void Fm::fm_program_change(int channel, std::uint8_t program) {
  if (program >= kFmInstrumentCount) return;  // the table has 128 programs
  // In rhythm mode channels 11-15 are percussion instruments, not programs.
  if (rhythm_mode() && channel >= kFirstDrumChannel) return;
  channels[std::size_t(channel)].channel_program = program;
}

}  // namespace kova::driver
