// One library function per driver service: the registers each one fills are
// those of the service table; registers not named are 0.
#include "kvlib/kvlib.h"
#include "pc/rtl/runtime.h"

namespace kova {

namespace {
using u16 = std::uint16_t;

// A 16-bit DOS int: the signed reading of AX.
int as_int(u16 v) { return int(std::int16_t(v)); }
u16 seg(FarPtr p) { return p.segment; }
u16 off(FarPtr p) { return p.offset; }
int gate(KvService service, int al = 0, int bx = 0, int dx = 0, int di = 0) {
  return as_int(kv_gate(service, u16(al), u16(bx), u16(dx), u16(di)));
}
int gate_far(KvService service, FarPtr p, int al = 0, int bx = 0) { return gate(service, al, bx, seg(p), off(p)); }
// BX of the three mixer-level services: the values are not limited to 4 bits.
int level_pair(int left, int right) { return ((left & 0xFF) << 4) | (right & 0xFF); }
}  // namespace

int kv_dsp_detect() { return gate(KvService::kDspDetect); }
int kv_dsp_set_base(int port, int extra) { return gate(KvService::kDspSetBase, extra, port); }
void kv_dsp_release() { gate(KvService::kDspRelease); }
int kv_voc_stream_file(FarPtr name) { return gate_far(KvService::kVocStreamFile, name); }
int kv_voc_stream_file(const char* name) { return kv_voc_stream_file(rtl::literal(name)); }
int kv_voc_start_image(FarPtr image) { return image.is_null() ? -1 : gate_far(KvService::kVocStartImage, image); }
void kv_voice_halt() { gate(KvService::kVoiceHalt); }
int kv_voice_busy() { return gate(KvService::kVoiceBusy); }
int kv_countdown_set(int ms) { return gate(KvService::kCountdownSet, 0, ms); }
void kv_countdown_restart() { gate(KvService::kCountdownRestart); }
int kv_countdown_done() { return gate(KvService::kCountdownDone); }
void kv_midi_start_image(FarPtr image) {
  if (!image.is_null()) gate_far(KvService::kMidiStartImage, image);
}
void kv_song_halt() { gate(KvService::kSongHalt); }
int kv_song_busy() { return gate(KvService::kSongBusy); }
void kv_fm_note_on(int channel, int note, int velocity) {
  gate(KvService::kFmNoteOn, channel, ((note & 0xFF) << 8) | (velocity & 0xFF));
}
void kv_fm_note_off(int channel, int note) { gate(KvService::kFmNoteOff, channel, (note & 0xFF) << 8); }
void kv_fm_program(int channel, int program) { gate(KvService::kFmProgram, channel, program & 0xFF); }
void kv_set_output_flags(int flags) { gate(KvService::kSetOutputFlags, flags); }
int kv_resource_open(FarPtr name) {
  gate_far(KvService::kResourceOpen, name);
  return as_int(kv_result_ax);
}
int kv_resource_open(const char* name) { return kv_resource_open(rtl::literal(name)); }
void kv_speaker_halt() { gate(KvService::kSpeakerHalt); }
void kv_speaker_channel(int channel) { gate(KvService::kSpeakerChannel, channel); }
std::int32_t kv_asset_open(FarPtr name) {
  gate(KvService::kAssetOpen, 0, 0, seg(name), off(name));
  return std::int32_t((std::uint32_t(kv_result_dx) << 16) | kv_result_ax);
}
std::int32_t kv_asset_open(const char* name) { return kv_asset_open(rtl::literal(name)); }
unsigned kv_asset_read(FarPtr buffer, unsigned count) {
  u16 ax = kv_gate(KvService::kAssetRead, 0, u16(count), seg(buffer), off(buffer));
  return ax == kServiceFailed ? 0u : kv_result_ax;
}
FarPtr kv_asset_line(FarPtr buffer, int n) {
  gate(KvService::kAssetLine, n, 0, seg(buffer), off(buffer));
  return rtl::current().machine().memory().read8(buffer) == 0 ? FarPtr() : buffer;
}
int kv_speaker_start_voc(FarPtr image) {
  return image.is_null() ? -1 : gate_far(KvService::kSpeakerStartVoc, image);
}
int kv_speaker_busy() { return gate(KvService::kSpeakerBusy); }
void kv_song_loop(int mode) { gate(KvService::kSongLoop, 0, mode); }
void kv_cmf_start_image(FarPtr image) {
  if (!image.is_null()) gate_far(KvService::kCmfStartImage, image);
}
void kv_song_resume() { gate(KvService::kSongResume); }
int kv_mix_master(int left, int right) { return gate(KvService::kMixMaster, 0, level_pair(left, right)); }
int kv_mix_voice(int left, int right) { return gate(KvService::kMixVoice, 0, level_pair(left, right)); }
int kv_mix_fm(int left, int right) { return gate(KvService::kMixFm, 0, level_pair(left, right)); }
int kv_fm_detect() { return gate(KvService::kFmDetect); }
void kv_driver_release() {
  kv_dsp_release();
  gate(KvService::kDriverRelease);
}
int kv_reserved_39() { return gate(KvService::kReserved39); }
void kv_reserved_40(int index) { gate(KvService::kReserved40, 0, index); }
void kv_stick_sample() { gate(KvService::kStickSample); }
int kv_stick_horizontal() { return gate(KvService::kStickHorizontal); }
int kv_stick_vertical() { return gate(KvService::kStickVertical); }
int kv_stick_pressed(int n) { return gate(KvService::kStickPressed, n); }
int kv_song_beat() { return gate(KvService::kSongBeat); }
void kv_poly_volume(int channel, int volume) { gate(KvService::kPolyVolume, volume, channel); }
void kv_poly_begin() { gate(KvService::kPolyBegin); }
void kv_poly_end() { gate(KvService::kPolyEnd); }
void kv_poly_retune(int channel, int pitch) { gate(KvService::kPolyTrigger, 1, channel << 8, pitch); }
int kv_poly_sounding(int channel) { return gate(KvService::kPolySounding, channel); }
int kv_dsp_base_port() { return gate(KvService::kDspBasePort); }
int kv_mpu_uart_mode() { return gate(KvService::kMpuUartMode); }
int kv_wav_start_image(FarPtr image) { return image.is_null() ? -1 : gate_far(KvService::kWavStartImage, image); }
int kv_wav_stream_file(FarPtr name) { return gate_far(KvService::kWavStreamFile, name); }
int kv_wav_stream_file(const char* name) { return kv_wav_stream_file(rtl::literal(name)); }
int kv_raw_capture(FarPtr name, unsigned rate) { return gate_far(KvService::kRawCapture, name, 0, int(rate)); }
int kv_raw_capture(const char* name, unsigned rate) { return kv_raw_capture(rtl::literal(name), rate); }
int kv_raw_capture_end() { return gate(KvService::kRawCaptureEnd); }
void kv_voice_autopoll(int flag) { gate(KvService::kVoiceAutopoll, 0, flag); }
int kv_raw_stream_file(FarPtr name, unsigned rate, int mode) {
  return gate_far(KvService::kRawStreamFile, name, mode, int(rate));
}
int kv_raw_stream_file(const char* name, unsigned rate, int mode) {
  return kv_raw_stream_file(rtl::literal(name), rate, mode);
}
int kv_speaker_start_wav(FarPtr image) {
  return image.is_null() ? -1 : gate_far(KvService::kSpeakerStartWav, image);
}
void kv_voice_step() { gate(KvService::kVoiceStep); }
void kv_speaker_tick_rate(unsigned rate) { gate(KvService::kSpeakerTickRate, 0, int(rate)); }
void kv_poly_finish(int channel) { gate(KvService::kPolyFinish, 0, channel); }
int kv_raw_capture_step() { return gate(KvService::kRawCaptureStep); }
void kv_poly_silence(int channel) { gate(KvService::kPolySilence, 0, channel); }
int kv_xms_alloc(unsigned kilobytes) { return gate(KvService::kXmsAlloc, 0, int(kilobytes)); }
std::uint32_t kv_xms_load_asset(FarPtr name) {
  gate_far(KvService::kXmsLoadAsset, name);
  return kv_result_ax;
}
std::uint32_t kv_xms_load_asset(const char* name) { return kv_xms_load_asset(rtl::literal(name)); }
void kv_mix_mic(int level) { gate(KvService::kMixMic, 0, level); }
void kv_mix_input(int input) { gate(KvService::kMixInput, 0, input); }
void kv_mix_line(int level) { gate(KvService::kMixLine, 0, level); }

int kv_poly_sound_wav(FarPtr image, int channel, int pitch) {
  gate_far(KvService::kPolyLoadWav, image, channel);
  gate(KvService::kPolyTrigger, 0, channel << 8, pitch);
  return 0;
}

int kv_poly_sound_voc(FarPtr image, int channel, int pitch) {
  gate_far(KvService::kPolyLoadVoc, image, channel);
  gate(KvService::kPolyTrigger, 0, channel << 8, pitch);
  return 0;
}

}  // namespace kova
