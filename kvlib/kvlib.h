#pragma once
/// @file
/// The Kova call library: one function per operation of the sound driver
/// that the program links. Each packs its arguments into registers, raises
/// interrupt 0x63 through kv_gate() and hands back what the driver answered.
///
/// How to read the documentation below:
/// - Every function runs inside a program started with kova::Pc::run(); the
///   driver must have been started with kv_driver_start(), and no function
///   here may follow kv_driver_shutdown() or kv_driver_release().
/// - Arguments are the program's 16-bit ints: an argument the driver takes in
///   AL uses its low 8 bits, one in BX, DX or DI its low 16 bits. Far
///   pointers (kova::FarPtr) are guest addresses; the overloads taking
///   `const char*` place the name in the program's data segment first, as a
///   DOS compiler does for a string literal. Names are DOS names, found in the
///   PC's DOS folder or, after kv_resource_open(), in the open resource file.
/// - A driver failure reads AX = 0xFFFF. The functions returning `int` give
///   the signed reading of AX, so that failure returns -1; where a function
///   answers otherwise (0, null, 65535) it says so.
/// - Nothing on the virtual PC moves by itself: digitized sound, the mixer,
///   songs and the countdown advance from the timer interrupt as virtual time
///   passes, which it does while the program touches the platform or idles
///   (kova::Machine::run_until()). A voice moves only when it is polled:
///   kv_voice_autopoll(1), or kv_voice_step() at least once per 2048 bytes.
/// - Every digitized-sound and mixer function relies on a successful
///   kv_dsp_detect().
#include <cstdint>

#include "kova/services.h"
#include "pc/memory/far_ptr.h"

namespace kova {
namespace driver {
class Driver;
}

/// AX as the last service call returned it (kv_gate() overwrites all four).
extern std::uint16_t kv_result_ax;
/// BX as the last service call returned it: always the BX that was passed.
extern std::uint16_t kv_result_bx;
/// DX as the last service call returned it: the high word of 32-bit
/// results (kv_asset_open()), or the remainder of the joystick scaling.
extern std::uint16_t kv_result_dx;
/// DI as the last service call returned it: always the DI that was passed.
extern std::uint16_t kv_result_di;

/// The call gate: requests one driver service through interrupt 0x63.
/// AH = the low byte of `service`, AL = the low byte of `al`, and `bx`, `dx`,
/// `di` as given (a far pointer travels as DX = segment, DI = offset); the
/// registers that come back are stored in kv_result_ax, kv_result_bx,
/// kv_result_dx and kv_result_di. The carry flag a service sets inside the
/// driver never reaches the caller.
/// @return AX. Services 0, 39 and 40, and numbers above 76, have no handler
/// and answer 0xFFFF with DX as passed; service 36 answers 0x1234 (and DX =
/// 0x5678) whenever the driver is installed.
std::uint16_t kv_gate(std::uint16_t service, std::uint16_t al, std::uint16_t bx, std::uint16_t dx, std::uint16_t di);
/// kv_gate() with the service given by name, as in
/// `kv_gate(KvService::kDriverPresent, 0, 0, 0, 0)`.
/// @return AX, as kv_gate() answers.
inline std::uint16_t kv_gate(KvService service, std::uint16_t al, std::uint16_t bx, std::uint16_t dx,
                             std::uint16_t di) {
  return kv_gate(std::uint16_t(service), al, bx, dx, di);
}

/// The driver linked into the running program, made on first use. Its type
/// is not part of the installed headers: a program reaches the driver only
/// through kv_driver_start(), kv_driver_shutdown() and the services.
/// A kova::GuestFault when no program runs on this thread.
driver::Driver& kv_linked_driver();

/// Starts the driver (a far call into its start routine, not a service):
/// takes over interrupt 0x63 and the timer interrupt (INT 8), sets the timer
/// to about 500 interrupts a second, clears the OPL2 and enables its
/// waveform selection. Call it once, before any other function here; the
/// driver's background work runs from the next timer interrupt on.
void kv_driver_start();
/// Shuts the driver down (a far call, not a service): stops digitized
/// output and the song, clears the FM chip, puts the timer back to the
/// BIOS's 18.2 Hz (for good: a later start does not speed it up again),
/// closes the open asset and resource file, gives interrupts 8 and 0x63
/// back and frees the XMS block. Call kv_dsp_release() first; no service may
/// follow.
void kv_driver_shutdown();

/// Finds the Sound Blaster (service 1). Resets the DSP at each base port
/// from 0x210 (or the one kv_dsp_set_base() chose) up to 0x2F0, probes its
/// interrupt line in the order 7, 5, 3, 2, 10, tests for the mixer chip,
/// installs the DSP interrupt routine and turns the speaker output on. It
/// leaves the mixer's master and voice levels at full and every other level
/// at the chip's reset value (FM 12 dB down). It waits on the BIOS clock:
/// about 0.7 s of virtual time for a card at 0x220 on line 7, a quarter of a
/// second more for each line that stays quiet before the card's.
/// @return the IRQ line found (7, 5, 3, 2 or 10), or -1 when no DSP answered
/// the reset or no line raised the test interrupt.
int kv_dsp_detect();
/// Sets the base port at which the next kv_dsp_detect() starts its scan
/// (service 2); it still moves up in steps of 0x10 from there. `extra` is not
/// read by the driver.
/// @return no defined value.
int kv_dsp_set_base(int port, int extra);
/// Gives the card's interrupt line back (service 4): stops digitized
/// output, restores the line's vector and its interrupt-controller mask.
/// Does nothing before a successful detection. Call it before
/// kv_driver_shutdown().
void kv_dsp_release();
/// Plays a Creative Voice (VOC) file or resource entry, streamed from disk
/// (service 5): stops any voice, opens the asset, skips its 26-byte header
/// and plays its blocks: sound data (types 1, 2 and 9, 8-bit unsigned PCM or
/// ADPCM) and silence (3); extended blocks (8) are skipped; a terminator (0),
/// a marker, text or repeat block (4 to 7) ends the voice. The voice moves
/// only when polled (kv_voice_autopoll(), kv_voice_step()); kv_voice_busy()
/// tells when it has ended. Opening another asset meanwhile redirects the
/// stream.
/// @return 0, or -1 when the asset could not be opened.
int kv_voc_stream_file(FarPtr name);
/// @overload
int kv_voc_stream_file(const char* name);
/// Plays a VOC image held in memory (service 6), as kv_voc_stream_file()
/// does a file; the image is read as 65280 bytes at most and must stay in
/// memory while it plays.
/// @return 0, or -1 for a null pointer (no service is requested).
int kv_voc_start_image(FarPtr image);
/// Stops any voice or recording at once (service 7).
void kv_voice_halt();
/// Whether digitized output runs (service 8).
/// @return 1 while a voice plays or a recording runs, else 0.
int kv_voice_busy();
/// Starts the countdown timer at `ms` milliseconds, 0 to 65535 (service 9).
/// It is counted down in timer clocks by the background work on every timer
/// interrupt, whatever the timer's rate; kv_countdown_done() tells when it
/// has run out. Time must pass for it to move.
/// @return no defined value.
int kv_countdown_set(int ms);
/// Starts the countdown again from the value last set, not yet done (service 10).
void kv_countdown_restart();
/// Whether the countdown has run out (service 11).
/// @return 1 once it has gone below zero, else 0.
int kv_countdown_done();
/// Plays a Standard MIDI File image held in memory (service 12): stops the
/// song before, resets the FM voices, reads the header and the track
/// chunks (format 0 or 1, up to 32 tracks, all in one 64 KiB segment) and
/// starts the song. The sequencer advances one MIDI tick per timer interrupt
/// and sets the timer's rate from the file's tempo, so time must pass for
/// the song to play; its notes go where kv_set_output_flags() routes them (the
/// FM chip by default). The song starts again at its end unless
/// kv_song_loop(0). The image must stay in memory while it plays. Nothing
/// happens for a null pointer. Reports nothing: kv_song_busy() is 0 at once
/// when the file was refused (not "MThd", a format above 1, a chunk that is
/// not "MTrk").
void kv_midi_start_image(FarPtr image);
/// Stops the song and silences its notes (service 13); the tracks keep
/// their positions for kv_song_resume().
void kv_song_halt();
/// Whether a song plays (service 14).
/// @return 1 while the sequencer advances a song, else 0.
int kv_song_busy();
/// A note-on for MIDI channel index `channel` (0 to 15 for channels 1 to
/// 16), MIDI note number `note` and velocity `velocity` (0 to 127), routed as
/// a song's notes are (service 16): on the FM chip a free voice plays it with
/// the channel's instrument; in rhythm mode channel index 9 plays percussion.
void kv_fm_note_on(int channel, int note, int velocity);
/// A note-off for MIDI channel index `channel` and note `note` (service 17).
void kv_fm_note_off(int channel, int note);
/// Gives MIDI channel index `channel` (0 to 15) the FM instrument `program`
/// (0 to 127) (service 18). It goes to the FM chip only, never to the MPU-401.
void kv_fm_program(int channel, int program);
/// Replaces the driver's output-routing byte (service 19; 0x0C at start).
/// Bit 0x04 sends notes to the FM chip, 0x02 to the PC speaker (the channel
/// of kv_speaker_channel(); it takes precedence), 0x10 to the MPU-401 when
/// neither of the others is set; the sequencer runs while any of the three is
/// set. Bit 0x20 is the polyphonic mixer's running bit (kv_poly_begin()):
/// keep it set while the mixer runs, or mixing stops. kova::output_flag
/// names the bits.
void kv_set_output_flags(int flags);
/// Opens a resource file (service 20; `kova pack` makes them). From then on
/// every asset opened by name is looked up in its directory (the name is
/// turned to upper case in place) and read from it, until the driver closes
/// the asset (shutdown).
/// @return the number of entries, or the DOS error code when the file could
/// not be opened or read (service 3, through kv_gate(), tells the two apart).
int kv_resource_open(FarPtr name);
/// @overload
int kv_resource_open(const char* name);
/// Stops the speaker's sample playback, if one runs (service 21).
void kv_speaker_halt();
/// The MIDI channel index (0 to 15) whose notes the PC speaker plays while
/// output flag 0x02 is set (service 22).
void kv_speaker_channel(int channel);
/// Opens an asset for kv_asset_read() (service 23): a DOS file or, with a
/// resource file open, its entry. One asset is open at a time: opening one
/// closes the plain file opened before (a voice streaming from it included).
/// @return its size in bytes, or -1 when it could not be opened.
std::int32_t kv_asset_open(FarPtr name);
/// @overload
std::int32_t kv_asset_open(const char* name);
/// Reads up to `count` bytes (at most 65535) of the open asset into
/// `buffer` (service 24); reads never cross into the next resource entry.
/// @return the number of bytes stored, 0 at the end of the asset (or with no
/// asset open). A read that DOS refused answers DOS's error code instead,
/// which a caller cannot tell from a count; a count of 0xFFFF reads 0.
unsigned kv_asset_read(FarPtr buffer, unsigned count);
/// Reads one line of the open asset (service 26): at most `n` (0 to 255)
/// characters up to and including a line feed, then a terminating 0;
/// `buffer` must hold n + 1 bytes. A carriage return stays in the line.
/// @return `buffer`, or a null pointer when nothing was left to read.
FarPtr kv_asset_line(FarPtr buffer, int n);
/// Plays the first sound block of a VOC image on the PC speaker by pulse
/// width modulation (service 27), at the tick rate of kv_speaker_tick_rate()
/// (18643 a second unless changed); no sound card is needed. The sound ends
/// by itself (kv_speaker_busy()); while it plays the driver's own timer work
/// (the sequencer, the background work, the BIOS clock) stands still, only
/// the countdown goes on. An image without a sound block plays nothing.
/// @return 0, or -1 for a null pointer (no service is requested).
int kv_speaker_start_voc(FarPtr image);
/// Whether the speaker plays a sample (service 28).
/// @return 1 while it plays, else 0.
int kv_speaker_busy();
/// Whether a song starts again when its last track ends (service 29):
/// nonzero (the default) loops, 0 stops it there and kv_song_busy() turns 0.
void kv_song_loop(int mode);
/// Plays a Creative Music File (CMF) image held in memory (service 30): its
/// instruments replace those of the FM table, the timer runs at its tick
/// rate and its event stream plays like one MIDI track (kv_midi_start_image()).
/// Nothing happens for a null pointer.
void kv_cmf_start_image(FarPtr image);
/// Lets a halted song go on where it stopped (service 31).
void kv_song_resume();
/// Sets the mixer chip's master volume (service 32), `left` and `right` 0 to
/// 15 (a right level above 15 spills into the left).
/// @return 0, or -1 when detection found no mixer chip (nothing is written).
int kv_mix_master(int left, int right);
/// Sets the mixer chip's voice volume, the DSP's output (service 33), as
/// kv_mix_master() does.
/// @return 0, or -1 without a mixer chip.
int kv_mix_voice(int left, int right);
/// Sets the mixer chip's FM volume (service 34), as kv_mix_master() does.
/// Detection leaves it 12 dB down; on a card with a mixer the OPL2 is heard
/// at this level.
/// @return 0, or -1 without a mixer chip.
int kv_mix_fm(int left, int right);
/// Whether an OPL2 answers at ports 0x388/0x389 (service 35, the chip's
/// timer test).
/// @return 1 when it answered, else 0.
int kv_fm_detect();
/// Closes the driver from inside a service: kv_dsp_release() (service 4),
/// then service 37, which stops the song, clears the FM chip, puts the timer
/// back to the BIOS rate, closes the asset and gives interrupts 8 and 0x63
/// back. Unlike kv_driver_shutdown() it keeps the XMS block. No service may
/// follow.
void kv_driver_release();
/// Service 39, which has no handler: nothing happens.
/// @return -1 (AX = 0xFFFF).
int kv_reserved_39();
/// Service 40 with BX = `index`, which has no handler: nothing happens.
void kv_reserved_40(int index);
/// Samples the game port (service 41): counts joystick A's X and Y one-shots
/// over 800 port reads and keeps the state of the four buttons. The first
/// sample also sets the centre that kv_stick_horizontal() and
/// kv_stick_vertical() scale to 64. Call it once per frame, then read.
void kv_stick_sample();
/// Joystick A's X position at the last sample (service 42), scaled so that
/// the position at the first sample reads 64 (smaller: towards the low
/// resistance end); the remainder of the scaling is in kv_result_dx.
/// @return the scaled position.
int kv_stick_horizontal();
/// Joystick A's Y position at the last sample (service 43), as kv_stick_horizontal().
/// @return the scaled position.
int kv_stick_vertical();
/// Button `n` at the last sample (service 44): 0 and 1 are joystick A's
/// buttons, 2 and 3 joystick B's.
/// @return 1 when it was pressed, else 0.
int kv_stick_pressed(int n);
/// The beats (quarter notes) the song has played since it started or last
/// restarted (service 45).
/// @return the beat count.
int kv_song_beat();
/// Sets the volume of mixer channel `channel` (0 to 7) to `volume` & 63
/// (service 49); it applies from the next mixed span. At 63 a channel is
/// mixed at just under half its amplitude; the mixer adds channels without
/// clipping, so three or more loud ones can wrap.
void kv_poly_volume(int channel, int volume);
/// Starts the polyphonic mixer (service 50): fills the DMA ring with
/// silence, starts the card at 18181 samples a second and sets output flag
/// 0x20, so the timer's background work mixes the sounding channels into the
/// ring just behind the DMA controller (what is mixed plays about 113 ms
/// later). The channels keep their state. Time must pass for it to sound.
void kv_poly_begin();
/// Stops the polyphonic mixer (service 52): halts the transfer, waits about
/// a quarter of a second on the BIOS clock, clears output flag 0x20. The
/// channels keep their state.
void kv_poly_end();
/// Changes the pitch of mixer channel `channel` without restarting it
/// (service 53 with AL = 1). `pitch` below 128 is a note number: 57 plays
/// the sample at its recorded rate, each step one equal-tempered semitone
/// (0 to 8 and 121 to 127 give no movement); 128 and above is a frequency in
/// Hz, 440 meaning the recorded rate.
void kv_poly_retune(int channel, int pitch);
/// Whether mixer channel `channel` (0 to 7) sounds (service 54).
/// @return 1 while it sounds, 0 once it has reached its end or was silenced.
int kv_poly_sounding(int channel);
/// The DSP's base port (service 55).
/// @return the port the last detection found (0x210 before any, 0x300 after
/// a scan that found nothing).
int kv_dsp_base_port();
/// Resets the MPU-401 at 0x330/0x331 and puts it into UART mode (service
/// 56; up to three attempts). Needed before notes are routed to it (output
/// flag 0x10).
/// @return 0, or -1 when the interface did not answer.
int kv_mpu_uart_mode();
/// Plays a WAV image held in memory through the DSP (service 58). The image
/// is the canonical 44-byte-header form: the rate is read at offset 24, the
/// data size at offset 40, and the data from offset 44 plays as 8-bit
/// unsigned mono whatever the header says. The voice moves only when polled
/// (kv_voice_autopoll(), kv_voice_step()) and ends when its data has played
/// (kv_voice_busy()); the image must stay in memory meanwhile.
/// @return 0, or -1 for a null pointer (no service is requested).
int kv_wav_start_image(FarPtr image);
/// Plays a WAV file or resource entry, streamed from disk (service 59), as
/// kv_wav_start_image() plays an image.
/// @return 0, or -1 when the asset could not be opened.
int kv_wav_stream_file(FarPtr name);
/// @overload
int kv_wav_stream_file(const char* name);
/// Creates the file `name` (emptying an existing one) and starts recording
/// the DSP's input into it as 8-bit unsigned mono at `rate` samples a second
/// (service 60). Only kv_raw_capture_step() writes to the file: call it at
/// least once per 2048 recorded bytes, with kv_voice_autopoll(0).
/// @return 0, or -1 when the rate is 0 or the file could not be created.
int kv_raw_capture(FarPtr name, unsigned rate);
/// @overload
int kv_raw_capture(const char* name, unsigned rate);
/// Stops the recording and closes its file (service 61); bytes recorded
/// after the last kv_raw_capture_step() are not written.
/// @return 0, or -1 when no file was open.
int kv_raw_capture_end();
/// Whether the timer's background work polls the voice (service 62):
/// nonzero refills the DMA ring on every timer interrupt, as
/// kv_voice_step() would; 0 (the default) leaves the polling to the program.
/// Keep it 0 while recording.
void kv_voice_autopoll(int flag);
/// Plays a raw sample file or resource entry (no header), streamed from disk
/// at `rate` samples a second in pack mode `mode`: 0 8-bit unsigned PCM, 1
/// 4-bit ADPCM, 2 2.6-bit ADPCM, 3 2-bit ADPCM (service 63). Unlike the other
/// voice services it does not stop a running voice first. The voice moves
/// only when polled, as for kv_wav_stream_file().
/// @return 0, or -1 when the rate is 0 or the asset could not be opened.
int kv_raw_stream_file(FarPtr name, unsigned rate, int mode);
/// @overload
int kv_raw_stream_file(const char* name, unsigned rate, int mode);
/// Plays the data of a WAV image on the PC speaker (service 64), as
/// kv_speaker_start_voc() does a VOC image (rate at offset 24, data size at
/// offset 40, 8-bit unsigned data from offset 44).
/// @return 1, or -1 for a null pointer (no service is requested).
int kv_speaker_start_wav(FarPtr image);
/// Polls the voice once (service 66): refills the span of the DMA ring the
/// card has played since the last poll and, at a block boundary, reads the
/// next block. Call it at least once per 2048 bytes played (186 ms at 11025
/// samples a second) unless kv_voice_autopoll() is on.
void kv_voice_step();
/// The PC speaker's playback rate in ticks a second, 4661 to 65535, for the
/// next kv_speaker_start_voc() or kv_speaker_start_wav() (service 67;
/// 18643 unless changed).
void kv_speaker_tick_rate(unsigned rate);
/// Releases mixer channel `channel` (service 68): it plays on to its end,
/// ignoring its loop, then falls silent.
void kv_poly_finish(int channel);
/// Writes what the DSP recorded since the last step to the recording's file
/// (service 69). Call it at least once per 2048 recorded bytes (186 ms at
/// 11025 samples a second): the bytes of a lap that was missed are lost.
/// @return 0, or -1 when the write failed (the recording is then stopped
/// and its file closed).
int kv_raw_capture_step();
/// Silences mixer channel `channel` (0 to 7) from the next mixed byte (service 71).
void kv_poly_silence(int channel);
/// Reserves one block of extended memory of `kilobytes` KiB through the XMS
/// driver (service 72), for kv_xms_load_asset(); one block per program run.
/// @return 0 (also, with no block, when the XMS driver is older than 2.00),
/// or -1 when the allocation was refused or no XMS driver is loaded
/// (PcConfig::xms_kib 0).
int kv_xms_alloc(unsigned kilobytes);
/// Appends an asset to the XMS block (service 73). The mixer plays it from
/// there when given `FarPtr(0, number)` as its image.
/// @return the asset's number (1 to 62), or 65535 when the asset could not
/// be opened.
std::uint32_t kv_xms_load_asset(FarPtr name);
/// @overload
std::uint32_t kv_xms_load_asset(const char* name);
/// Sets the mixer chip's microphone level (register 0x0A) to the low byte of
/// `level` (service 74); written whether or not a mixer chip answered.
void kv_mix_mic(int level);
/// Sets the mixer chip's recording input and input filter (register 0x0C)
/// to the low byte of `input` (service 75); written whether or not a mixer
/// chip answered.
void kv_mix_input(int input);
/// Sets the mixer chip's line-in volume (register 0x2E) to `level` (0 to
/// 15) on both sides (service 76); written whether or not a mixer chip answered.
void kv_mix_line(int level);

/// Loads a WAV image into mixer channel `channel` (0 to 7) and starts it at
/// pitch `pitch` (services 51 then 53; pitch as for kv_poly_retune()). The
/// channel takes the image's header fields (the word at offset 18 as its
/// play mode: 0 once, 1 looping between the loop start and end words at
/// offsets 44 and 46; the rate at 24; the data length at 40) and starts 64
/// bytes into the image, past its header. An image whose segment is 0 is the
/// XMS asset whose number is its offset (kv_xms_load_asset()). It sounds
/// while the mixer runs (kv_poly_begin()); the image must stay in memory.
/// @return 0 whatever the driver answered.
int kv_poly_sound_wav(FarPtr image, int channel, int pitch);
/// Loads a VOC image into mixer channel `channel` and starts it at pitch
/// `pitch` (services 65 then 53), as kv_poly_sound_wav() does a WAV image:
/// its first block's length and time constant give the end and the rate,
/// the word at offset 32 set to 1 makes it loop (between the words at 34
/// and 36).
/// @return 0 whatever the driver answered.
int kv_poly_sound_voc(FarPtr image, int channel, int pitch);

/// Loads a whole asset, up to 65535 bytes of it, into a new block of the
/// program's far heap. The caller owns the block and frees it with
/// kova::rtl::farfree(). The asset stays open.
/// @return the block, or a null pointer when the asset is missing or empty or
/// the heap has no room (nothing is then allocated).
FarPtr kv_load_asset(FarPtr name);
/// @overload
FarPtr kv_load_asset(const char* name);
/// Loads an asset below 64 KiB into a block of exactly its size, as
/// kv_load_asset() does; of a larger asset it loads the first (size modulo
/// 65536) bytes.
/// @return the block, or a null pointer as kv_load_asset() gives.
FarPtr kv_load_asset_exact(FarPtr name);
/// @overload
FarPtr kv_load_asset_exact(const char* name);
/// Loads an IBK instrument bank (service 57): its 128 instruments replace
/// those of the driver's FM table. Voices that already hold an instrument
/// keep it until they load one again.
/// @return 0, or -1 when the bank could not be loaded.
int kv_load_fm_bank(FarPtr name);
/// @overload
int kv_load_fm_bank(const char* name);
/// Loads an SBI instrument file into slot `voice` (0 to 127) of the FM
/// instrument table (service 15); a file that does not begin with "SB"
/// changes nothing.
/// @return 0 (whatever the driver did), or -1 when the file could not be opened.
int kv_load_fm_instrument(FarPtr name, int voice);
/// @overload
int kv_load_fm_instrument(const char* name, int voice);

}  // namespace kova
