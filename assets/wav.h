#pragma once
// The bounce sounds as WAV files: the canonical 44-byte RIFF header, 8-bit
// unsigned mono, played once (the word at offset 18 is 0).
#include <cstdint>
#include <vector>

namespace kova::assets {

// The rate of the sounds: the mixer's own output rate, so that a sound played
// at its natural pitch steps through its samples exactly one per output byte.
constexpr int kSoundRate = 18181;

// How far the loudest sample goes from the 128 of silence. Four sounds at
// once then stay inside the byte the mixer adds them into, which wraps; and
// the bounces sit a few dB over the song, which the FM chip plays at the
// mixer's reset level (12 dB down) while the voice level is full.
constexpr int kSoundPeak = 24;

// Silence before the sound: the mixer starts 64 bytes into the image, which
// is up to 20 bytes into the data. And after it: the mixer stops at the data
// length counted from the image's start, up to 59 bytes short of the end.
constexpr int kSoundLeadIn = 20;
constexpr int kSoundTail = 64;

// Seconds of sound at kSoundRate.
inline std::size_t sound_samples(double seconds) { return std::size_t(seconds * kSoundRate + 0.5); }

// A WAV file of `samples` (any scale: the loudest is brought to kSoundPeak),
// framed by the silences above.
std::vector<std::uint8_t> encode_wav(const std::vector<double>& samples);

}  // namespace kova::assets
