#pragma once
// WAV and VOC files as people have them, made into the images the driver's
// players read as they are meant.
//
// The driver reads what a DOS program of its time handed it: a WAV in the
// 44-byte layout of 8-bit unsigned mono PCM, a VOC of 8-bit (or ADPCM)
// mono blocks, at rates the card plays. Files written today carry extra
// chunks, 16- to 32-bit or float samples, several channels, EXTENSIBLE
// format chunks, VOC blocks of the newer kinds. Such a file is converted
// here: to 8-bit unsigned mono, at its own rate when the player takes it,
// else at the fastest rate the player takes (band-limited), dithered when
// the samples are computed rather than copied, and handed over in the
// layout the player reads; the conversion is described in one line.
//
// With `strict`, the file is handed over unchanged, as a DOS program would
// hand it. Either way a file that cannot be played is refused with the
// reason: cut short or lying about its lengths, compressed, holding no
// sound, or at a rate the player does not take.
#include <cstdint>
#include <string>
#include <vector>

namespace kova::tools {

// Where a sound goes; each player takes its own images.
//   kDsp      the card's DSP (services 5 and 59, streamed): a WAV or a VOC,
//             at 3906 to 22727 Hz (time constants 0 to 212, the DSP's
//             8-bit single-cycle range)
//   kMixer    the sample mixer (services 51 and 65): an image in memory of
//             at most 65535 sound bytes, at 16 to 65535 Hz
//   kSpeaker  the speaker player (services 27 and 64): an image of at most
//             65536 bytes, at 16 to 65535 Hz
enum class SoundPath { kDsp, kMixer, kSpeaker };

struct SoundImage {
  std::vector<std::uint8_t> bytes;  // what the driver is handed
  bool voc = false;                 // a VOC image, else a WAV image
  bool unchanged = true;            // `bytes` are the file's own
  std::string conversion;           // what was converted, for the person; empty when unchanged
  double seconds = 0.0;             // how long the sound plays
};

// False with `error` (the reason, without the file's name) when the file
// cannot be played on `path`.
bool prepare_sound(const std::vector<std::uint8_t>& file, SoundPath path, bool strict, SoundImage& out,
                   std::string& error);

// A WAV file of any form prepare_sound reads, as 16-bit mono samples at its
// own rate (what the PC's microphone hears); false with `error`.
bool wav_as_16bit_mono(const std::vector<std::uint8_t>& file, std::vector<std::int16_t>& samples, int& rate,
                       std::string& error);

// The card's DSP plays `rate` Hz as the time constant 256 - 1000000 / rate
// gives it: from 3906 Hz (time constant 0) to 22727 Hz (212).
bool dsp_plays_rate(double rate);

}  // namespace kova::tools
