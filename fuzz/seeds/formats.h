#pragma once
// Small writers of the formats the fuzz targets read, for seeds that reach
// the corners the demonstration's own files leave alone (every VOC block
// type, CMF songs, SBI instruments, register traces, ...).
#include <cstdint>
#include <string>
#include <vector>

namespace kova::fuzz::seeds {

using Bytes = std::vector<std::uint8_t>;

// A Standard MIDI File of format 0 or 1 from the tracks' event bytes
// (delta times included; each track should end with 00 FF 2F 00).
Bytes midi_file(int format, int division, const std::vector<Bytes>& tracks);
// A CMF file: its instruments (11 bytes each, stored in 16-byte records),
// ticks per second and per quarter note, and the music block's event bytes.
Bytes cmf_file(const std::vector<Bytes>& instruments, int ticks_per_second, int ticks_per_quarter,
               const Bytes& music);
// The 26-byte VOC header, then the blocks, each its type, 24-bit length and body.
Bytes voc_header();
Bytes voc_block(std::uint8_t type, const Bytes& body);
// An 8-bit mono WAV of the samples at `rate`, the 44-byte header first.
Bytes wav_file(std::uint32_t rate, const Bytes& samples, int channels = 1, int bits = 8);
// An SBI instrument file: signature, a 32-byte name, the 11 instrument bytes, padding.
Bytes sbi_file(const std::string& name, const Bytes& instrument);
// The 11 bytes of program `p` of an IBK bank.
Bytes bank_instrument(const Bytes& bank, int p);
// The sample bytes of a WAV file whose data starts at offset 44.
Bytes wav_samples(const Bytes& wav, std::size_t max = 4096);
// Bytes of a string.
Bytes text(const std::string& s);

}  // namespace kova::fuzz::seeds
