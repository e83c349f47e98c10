// Voice allocation and the notes of the nine melodic OPL2 channels.
#include "driver/frame/driver.h"
#include "pc/devices/opl2/opl2_ports.h"

namespace kova::driver {

namespace {
// Notes the three block bits can place: note n sits in block (n - 1) / 12.
bool note_fits(std::uint8_t note) { return note >= 1 && note <= 96; }
}  // namespace

void Fm::fm_note_on(int channel, std::uint8_t note) {
  if (!note_fits(note)) return;
  const int count = melodic_voices;
  const auto ch = std::uint8_t(channel);
  int chosen = -1;
  // A free voice the channel already owns keeps its instrument loaded, then
  // a voice nobody owns, then any free voice, taken from its owner.
  for (int v = 0; v < count && chosen < 0; ++v)
    if (voices[std::size_t(v)].voice_channel == ch && voices[std::size_t(v)].voice_note == 0) chosen = v;
  for (int v = 0; v < count && chosen < 0; ++v)
    if (voices[std::size_t(v)].voice_channel == kVoiceUnassigned && voices[std::size_t(v)].voice_note == 0)
      chosen = v;
  for (int v = 0; v < count && chosen < 0; ++v) {
    if (voices[std::size_t(v)].voice_note == 0) {
      chosen = v;
      voices[std::size_t(v)].voice_channel = kVoiceUnassigned;
      voices[std::size_t(v)].voice_program = kNoProgram;
    }
  }
  if (chosen < 0) return;  // every voice sounds: the note is dropped
  FmVoice& voice = voices[std::size_t(chosen)];
  const std::uint8_t program = channels[std::size_t(channel)].channel_program;
  if (voice.voice_program != program) {
    voice.voice_program = program;
    voice.voice_channel = ch;
    fm_load_instrument(chosen, program);
  }
  fm_sound_voice(chosen, channel, note, true);
}

void Fm::fm_note_off(int channel, std::uint8_t note) {
  if (!note_fits(note)) return;
  for (int v = 0; v < melodic_voices; ++v) {
    FmVoice& voice = voices[std::size_t(v)];
    if (voice.voice_channel == channel && voice.voice_note == note) {
      fm_sound_voice(v, channel, note, false);
      voice.voice_note = 0;  // channel and program stay for the channel's next note
      return;
    }
  }
}

void Fm::fm_sound_voice(int v, int channel, std::uint8_t note, bool key_on) {
  FmVoice& voice = voices[std::size_t(v)];
  const ChannelState& ch = channels[std::size_t(channel)];
  voice.voice_note = note;
  const int m = note - 1;
  const int semitone = m % 12;
  const int block = m / 12;
  int fnum = kFnumTable[std::size_t(semitone)];
  // A pitch offset of x moves the note by x/128 of a semitone.
  if (ch.pitch_offset != 0) {
    const int shift = ((ch.pitch_offset & 0x7F) * kSemitoneFnumStep * 2) >> 8;
    fnum += (ch.pitch_offset & 0x80) ? shift : -shift;
  }
  using namespace opl2_register;
  fm_write(std::uint8_t(kFnumberLow + v), std::uint8_t(fnum & 0xFF));
  fm_write(std::uint8_t(kKeyBlock + v), std::uint8_t((key_on ? kKeyOn : 0) | (block << 2) | ((fnum >> 8) & 3)));
  // Carrier level: the instrument's output level scaled by the channel
  // volume; volumes from 95 up leave the instrument's own level.
  const int level = 63 - (voice.carrier_level & 0x3F);
  const int volume = ch.channel_volume < 95 ? ch.channel_volume : 95;
  const int scale = 2 * (volume + 32);
  const int attenuation = 62 - ((level * scale) >> 8);
  fm_write(std::uint8_t(kLevel + kCarrierOffset[std::size_t(v)]),
           std::uint8_t((voice.carrier_level & 0xC0) | attenuation));
}

void Fm::fm_reset() {
  fm_write(0x00, 0x00);
  rhythm_shadow = kMelodicBD;
  fm_write(opl2_register::kRhythm, kMelodicBD);
  for (int v = 0; v < kFmVoices; ++v) fm_load_instrument(v, 0);
  for (ChannelState& ch : channels) {
    ch.channel_program = 0;
    ch.pitch_offset = 0;
  }
  for (FmVoice& voice : voices) {
    voice.voice_note = 0;
    voice.voice_channel = kVoiceUnassigned;
    voice.voice_program = kNoProgram;
  }
}

void Fm::fm_silence() {
  using namespace opl2_register;
  int melodic = kFmVoices;
  if ((rhythm_shadow & kRhythmBD) == kRhythmBD) {
    fm_write(kRhythm, kMelodicBD);
    fm_write(kCsmNoteSelect, 0x00);
    melodic = 6;
  }
  for (int v = 0; v < melodic; ++v) fm_write(std::uint8_t(kFnumberLow + v), 0);
  for (int v = 0; v < melodic; ++v) fm_write(std::uint8_t(kKeyBlock + v), 0);
}

}  // namespace kova::driver
