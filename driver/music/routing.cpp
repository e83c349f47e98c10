// The router of every channel message: to the FM synthesizer (whose note
// events go on to the speaker under output_flag::kSpeaker) or to the MPU-401.
#include "driver/frame/driver.h"
#include "driver/music/midi.h"
#include "pc/devices/opl2/opl2_ports.h"
#include "pc/machine/pit_ports.h"

namespace kova::driver {

void Music::init_routing_services() {
  d_.set_service(KvService::kSetOutputFlags, [this](Regs& r) { d_.output_flags = r.al(); });
  d_.set_service(KvService::kSpeakerChannel, [this](Regs& r) { speaker_channel = r.al(); });
  d_.set_service(KvService::kMpuUartMode, [this](Regs& r) { r.ax = mpu_reset_uart() ? 0 : kServiceFailed; });
}

void Music::midi_event_out(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
  if (d_.output_flags & output_flag::kNoteOutputs) {
    d_.fm().fm_channel_message(status, data1, data2);
    return;
  }
  // Every message goes to the MPU-401 with its full status byte; system
  // messages carry no data here and are not sent.
  const int n = kEventLength[status >> 4];
  if (n == 0) return;
  mpu_write(status);
  mpu_write(data1);
  if (n == 2) mpu_write(data2);
}

void Music::all_notes_off_outputs() {
  if (d_.output_flags & output_flag::kMpu) {
    for (int c = 0; c < kMidiChannels; ++c) {
      mpu_write(std::uint8_t(midi::kControlChange | c));
      mpu_write(midi::kAllNotesOff);
      mpu_write(0x00);
    }
  } else if (d_.output_flags & output_flag::kSpeaker) {
    Machine& m = d_.machine();
    // The speaker's data bit off, channel 2's gate left as it was.
    m.out(pit_port::kPortB, std::uint8_t(m.in(pit_port::kPortB) & ~pit_port::kSpeakerData));
  }
}

void Music::all_notes_off(int channel) {
  all_notes_off_outputs();
  Fm& fm = d_.fm();
  for (int v = 0; v < kFmVoices; ++v) {
    FmVoice& voice = fm.voices[std::size_t(v)];
    if (voice.voice_channel != channel) continue;
    fm.fm_write(std::uint8_t(opl2_register::kFnumberLow + v), 0);
    fm.fm_write(std::uint8_t(opl2_register::kKeyBlock + v), 0);
    voice.voice_note = 0;
  }
}

}  // namespace kova::driver
