#pragma once
/// @file
/// The numbers of the sound driver's services: what a program puts in AH
/// before it raises interrupt 0x63. The driver registers each service under
/// its name here and the call library requests it by the same name, so the
/// two sides cannot drift apart.
#include <cstdint>

namespace kova {

/// The driver's services, by number (AH of interrupt 0x63). Services 0, 39
/// and 40 have no handler: the driver answers AX = 0xFFFF, as it does for a
/// number of kServiceCount or above. kv_gate() takes them by name.
enum class KvService : std::uint8_t {
  kNone = 0,               ///< no handler
  kDspDetect = 1,          ///< kv_dsp_detect()
  kDspSetBase = 2,         ///< kv_dsp_set_base()
  kLastError = 3,          ///< the last DOS error code, then cleared to 0
  kDspRelease = 4,         ///< kv_dsp_release()
  kVocStreamFile = 5,      ///< kv_voc_stream_file()
  kVocStartImage = 6,      ///< kv_voc_start_image()
  kVoiceHalt = 7,          ///< kv_voice_halt()
  kVoiceBusy = 8,          ///< kv_voice_busy()
  kCountdownSet = 9,       ///< kv_countdown_set()
  kCountdownRestart = 10,  ///< kv_countdown_restart()
  kCountdownDone = 11,     ///< kv_countdown_done()
  kMidiStartImage = 12,    ///< kv_midi_start_image()
  kSongHalt = 13,          ///< kv_song_halt()
  kSongBusy = 14,          ///< kv_song_busy()
  kFmSetInstrument = 15,   ///< BX = slot, DX:DI = an SBI image (kv_load_fm_instrument())
  kFmNoteOn = 16,          ///< kv_fm_note_on()
  kFmNoteOff = 17,         ///< kv_fm_note_off()
  kFmProgram = 18,         ///< kv_fm_program()
  kSetOutputFlags = 19,    ///< kv_set_output_flags()
  kResourceOpen = 20,      ///< kv_resource_open()
  kSpeakerHalt = 21,       ///< kv_speaker_halt()
  kSpeakerChannel = 22,    ///< kv_speaker_channel()
  kAssetOpen = 23,         ///< kv_asset_open()
  kAssetRead = 24,         ///< kv_asset_read()
  kAssetClose = 25,        ///< closes the open asset and forgets the resource file
  kAssetLine = 26,         ///< kv_asset_line()
  kSpeakerStartVoc = 27,   ///< kv_speaker_start_voc()
  kSpeakerBusy = 28,       ///< kv_speaker_busy()
  kSongLoop = 29,          ///< kv_song_loop()
  kCmfStartImage = 30,     ///< kv_cmf_start_image()
  kSongResume = 31,        ///< kv_song_resume()
  kMixMaster = 32,         ///< kv_mix_master()
  kMixVoice = 33,          ///< kv_mix_voice()
  kMixFm = 34,             ///< kv_mix_fm()
  kFmDetect = 35,          ///< kv_fm_detect()
  kDriverPresent = 36,     ///< AX = 0x1234 and DX = 0x5678 while the driver is installed
  kDriverRelease = 37,     ///< the second half of kv_driver_release()
  kCountedNames = 38,      ///< asset names are counted strings from now on
  kReserved39 = 39,        ///< no handler (kv_reserved_39())
  kReserved40 = 40,        ///< no handler (kv_reserved_40())
  kStickSample = 41,       ///< kv_stick_sample()
  kStickHorizontal = 42,   ///< kv_stick_horizontal()
  kStickVertical = 43,     ///< kv_stick_vertical()
  kStickPressed = 44,      ///< kv_stick_pressed()
  kSongBeat = 45,          ///< kv_song_beat()
  kTimerNormal = 46,       ///< the timer back at the BIOS rate, for good
  kSongTick = 47,          ///< one tick of the sequencer
  kTimerDivisor = 48,      ///< AX = the timer's present divisor
  kPolyVolume = 49,        ///< kv_poly_volume()
  kPolyBegin = 50,         ///< kv_poly_begin()
  kPolyLoadWav = 51,       ///< AL = channel, DX:DI = a WAV image (kv_poly_sound_wav())
  kPolyEnd = 52,           ///< kv_poly_end()
  kPolyTrigger = 53,       ///< AL = 0 to start, 1 to retune; BH = channel, DX = pitch (kv_poly_retune())
  kPolySounding = 54,      ///< kv_poly_sounding()
  kDspBasePort = 55,       ///< kv_dsp_base_port()
  kMpuUartMode = 56,       ///< kv_mpu_uart_mode()
  kFmSetBank = 57,         ///< DX:DI = an IBK image (kv_load_fm_bank())
  kWavStartImage = 58,     ///< kv_wav_start_image()
  kWavStreamFile = 59,     ///< kv_wav_stream_file()
  kRawCapture = 60,        ///< kv_raw_capture()
  kRawCaptureEnd = 61,     ///< kv_raw_capture_end()
  kVoiceAutopoll = 62,     ///< kv_voice_autopoll()
  kRawStreamFile = 63,     ///< kv_raw_stream_file()
  kSpeakerStartWav = 64,   ///< kv_speaker_start_wav()
  kPolyLoadVoc = 65,       ///< AL = channel, DX:DI = a VOC image (kv_poly_sound_voc())
  kVoiceStep = 66,         ///< kv_voice_step()
  kSpeakerTickRate = 67,   ///< kv_speaker_tick_rate()
  kPolyFinish = 68,        ///< kv_poly_finish()
  kRawCaptureStep = 69,    ///< kv_raw_capture_step()
  kFmWriteHook = 70,       ///< DX:BX = a routine every FM register write calls first
  kPolySilence = 71,       ///< kv_poly_silence()
  kXmsAlloc = 72,          ///< kv_xms_alloc()
  kXmsLoadAsset = 73,      ///< kv_xms_load_asset()
  kMixMic = 74,            ///< kv_mix_mic()
  kMixInput = 75,          ///< kv_mix_input()
  kMixLine = 76,           ///< kv_mix_line()
};

/// The software interrupt a program raises to request a service.
inline constexpr std::uint8_t kServiceVector = 0x63;

/// AX as service kDriverPresent answers it while the driver is installed.
inline constexpr std::uint16_t kPresentAx = 0x1234;
/// DX as service kDriverPresent answers it while the driver is installed.
inline constexpr std::uint16_t kPresentDx = 0x5678;

/// AX of a service that failed, and of a number without a handler.
inline constexpr std::uint16_t kServiceFailed = 0xFFFF;

/// The bits of the driver's output-routing byte, which service
/// kSetOutputFlags (kv_set_output_flags()) replaces whole. While any of
/// kSpeaker, kFm and kMpu is set the timer interrupt advances the song.
namespace output_flag {
/// Note events go to the PC speaker (the channel of kv_speaker_channel());
/// it takes precedence over kFm.
inline constexpr std::uint8_t kSpeaker = 0x02;
/// Note events go to the FM chip.
inline constexpr std::uint8_t kFm = 0x04;
/// Read by no part of the driver; set in the byte the driver starts with.
inline constexpr std::uint8_t kSpare = 0x08;
/// Channel messages go to the MPU-401 when neither kSpeaker nor kFm is set.
inline constexpr std::uint8_t kMpu = 0x10;
/// The polyphonic mixer runs (kv_poly_begin() sets it, kv_poly_end() clears it).
inline constexpr std::uint8_t kPolyRunning = 0x20;
/// The bits that go to the FM chip's channel messages (kSpeaker or kFm).
inline constexpr std::uint8_t kNoteOutputs = kSpeaker | kFm;
/// The bits of which any one makes the timer interrupt advance the song.
inline constexpr std::uint8_t kSongOutputs = kSpeaker | kFm | kMpu;
/// The byte the driver starts with: notes to the FM chip.
inline constexpr std::uint8_t kAtStart = kFm | kSpare;
}  // namespace output_flag

/// How many service numbers the driver's table holds (0 to kMixLine).
inline constexpr int kServiceCount = int(KvService::kMixLine) + 1;

}  // namespace kova
