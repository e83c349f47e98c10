#pragma once
// What a host file holds, told by its bytes, never by its name. Every
// command recognises its inputs here, so that a file is the same kind on
// every path and a refusal says what the file is and why it will not do.
//
//   MIDI      "MThd": a Standard MIDI File (also under .kar, .rmi or any name)
//   RMID      "RIFF" size "RMID": a Standard MIDI File in a RIFF "data" chunk
//   CMF       "CTMF": a Creative Music File
//   VOC       "Creative Voice File" 0x1A: a Creative Voice File
//   WAV       "RIFF" size "WAVE"
//   SBI       "SBI" 0x1A: one FM instrument
//   IBK       "IBK" 0x1A: a bank of 128 FM instruments
//   COL       768 bytes, every one a DAC level of 0 to 63: a palette
//   PIX       width word, height word, then exactly width x height pixel bytes
//   resource  an entry count, its directory of 25-byte entries with 8.3 names,
//             each entry's bytes within the file
//   trace     text: lines of "SAMPLE REG VALUE" OPL2 register writes
// The signatures are tried first, then the layouts in the order above.
#include <cstdint>
#include <string>
#include <vector>

namespace kova::tools {

using Bytes = std::vector<std::uint8_t>;

enum class FileKind { kUnknown, kMidi, kRmid, kCmf, kVoc, kWav, kSbi, kIbk, kCol, kPix, kResource, kTrace };

FileKind identify(const Bytes& bytes);
// What a person calls it: "a Standard MIDI File", "a palette file (COL)" ...
std::string describe(FileKind kind);
// `bytes` begins with `text` at `at`.
bool has_text(const Bytes& bytes, const char* text, std::size_t at = 0);

// The checks of one kind: empty when the bytes are a whole, sound file of
// that kind, else the reason (without the file's name). The song checks
// are those of the driver's players: a song that passes plays as written.
std::string midi_problem(const Bytes& bytes);
std::string cmf_problem(const Bytes& bytes);
std::string sbi_problem(const Bytes& bytes);
std::string ibk_problem(const Bytes& bytes);
std::string col_problem(const Bytes& bytes);
std::string pix_problem(const Bytes& bytes);
std::string resource_problem(const Bytes& bytes);

// The Standard MIDI File held in a RIFF RMID file; false with `error`.
bool rmid_song(const Bytes& b, Bytes& song, std::string& error);
// A Standard MIDI File whose header is longer than the usual 6 bytes,
// rewritten with the 6 bytes the driver reads; the file itself otherwise.
Bytes midi_with_short_header(const Bytes& song);

// The largest song image the driver plays: one 64 KiB segment from a
// paragraph start.
inline constexpr std::size_t kMaxSongBytes = 65520;
inline constexpr std::size_t kSbiBytes = 47;            // signature, name, 11 instrument bytes
inline constexpr std::size_t kIbkBytes = 4 + 16 * 128;  // signature, 128 records (the names may follow)

}  // namespace kova::tools
