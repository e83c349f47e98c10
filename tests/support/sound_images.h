#pragma once
// Sound images built byte by byte, as a program holds them in memory or
// finds them on disk: 8-bit mono RIFF WAVE files and Creative Voice Files
// with chosen blocks.
#include <cstdint>
#include <string>
#include <vector>

namespace kova::test {

using Bytes = std::vector<std::uint8_t>;

// The canonical 44-byte RIFF WAVE header (PCM, mono, 8 bits) and the samples.
Bytes wav_image(std::uint32_t rate, const Bytes& samples);

// The 26-byte VOC file header (version 1.10, data from offset 26).
Bytes voc_header();
// A block: type, 24-bit length, body.
Bytes voc_block(std::uint8_t type, const Bytes& body);
// Type 1: time constant, pack, sound data.
Bytes voc_sound(std::uint8_t time_constant, std::uint8_t pack, const Bytes& data);
// Type 3: a count of silent bytes and their time constant.
Bytes voc_silence(std::uint16_t count, std::uint8_t time_constant);
// Type 5: a zero-terminated text.
Bytes voc_text(const std::string& text);
// The whole file: header, the blocks in order, and a terminator when asked.
Bytes voc_file(const std::vector<Bytes>& blocks, bool terminator = true);

// The same blocks appended to an image under construction: unpacked sound,
// text, and the terminator.
void voc_sound(Bytes& image, std::uint8_t time_constant, const Bytes& samples);
void voc_text(Bytes& image, const std::string& text);
void voc_end(Bytes& image);

// Samples 0, 1, 2, ... wrapping at 256: every value tells where it came from.
Bytes ramp(std::size_t n, std::uint8_t first = 0);
// n sample bytes of a fixed pattern that never holds the silence value 0x80.
Bytes sound_bytes(std::size_t n, std::uint8_t seed = 0);

}  // namespace kova::test
