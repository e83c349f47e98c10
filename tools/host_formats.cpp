#include "tools/host_formats.h"

#include <algorithm>
#include <cstring>

#include "pc/dos/dos_names.h"
#include "tools/opl_trace.h"
#include "tools/resource_file.h"

namespace kova::tools {

namespace {

std::uint16_t le16(const Bytes& b, std::size_t at) { return std::uint16_t(b[at] | (b[at + 1] << 8)); }
std::uint32_t le32(const Bytes& b, std::size_t at) { return le16(b, at) | (std::uint32_t(le16(b, at + 2)) << 16); }
std::uint16_t be16(const Bytes& b, std::size_t at) { return std::uint16_t((b[at] << 8) | b[at + 1]); }
std::uint32_t be32(const Bytes& b, std::size_t at) { return (std::uint32_t(be16(b, at)) << 16) | be16(b, at + 2); }

std::string str(std::size_t n) { return std::to_string(n); }

// One event stream of a MIDI track or of a CMF music block, read the way
// the driver's sequencer reads it: delta times, meta and system-exclusive
// events, channel messages with running status (which only a channel
// status byte sets), up to the end-of-track event. `division` (ticks per
// quarter note) checks the tempo events; 0 skips that check.
class EventWalk {
 public:
  EventWalk(const Bytes& b, std::size_t at, std::size_t end, unsigned division)
      : b_(b), pos_(at), end_(end), division_(division) {}

  // Empty when the stream reaches its end-of-track event within its bytes.
  std::string problem() {
    std::uint8_t status = 0;
    for (;;) {
      std::uint32_t delta = 0, length = 0;
      std::uint8_t c = 0;
      if (!vlq(delta) || !byte(c)) return "ends without an end-of-track event";
      if (c == 0xFF) {
        std::uint8_t type = 0;
        if (!byte(type)) return "ends without an end-of-track event";
        if (type == 0x2F) return {};
        if (!vlq(length) || length > end_ - pos_) return "has a meta event that runs past its end";
        if (type == 0x51) {
          if (length != 3) return "has a tempo event of " + str(length) + " bytes (a tempo takes 3)";
          if (std::string why = tempo_problem(); !why.empty()) return why;
        }
        pos_ += length;
      } else if (c == 0xF0 || c == 0xF7) {
        if (!vlq(length) || length > end_ - pos_) return "has a system-exclusive event that runs past its end";
        pos_ += length;
      } else {
        std::size_t data = 0;
        if (c & 0x80) {
          status = c;
        } else {
          if (status == 0) return "has a data byte before any status byte";
          data = 1;  // the byte read is the first data byte
        }
        const std::size_t n = message_bytes(status);
        if (n > data && n - data > end_ - pos_) return "has a message that runs past its end";
        pos_ += n > data ? n - data : 0;
      }
    }
  }

 private:
  static std::size_t message_bytes(std::uint8_t status) {
    switch (status >> 4) {
      case 0x8:
      case 0x9:
      case 0xA:
      case 0xB:
      case 0xE: return 2;
      case 0xC:
      case 0xD: return 1;
      default: return 0;
    }
  }
  bool byte(std::uint8_t& out) {
    if (pos_ >= end_) return false;
    out = b_[pos_++];
    return true;
  }
  bool vlq(std::uint32_t& out) {
    out = 0;
    for (int i = 0; i < 4; ++i) {
      std::uint8_t c = 0;
      if (!byte(c)) return false;
      out = (out << 7) | (c & 0x7F);
      if (!(c & 0x80)) return true;
    }
    return false;  // a quantity of more than four bytes
  }
  // The timer divisor the driver makes of a tempo: 10 x ((us per tick x
  // 7795) >> 16), which must fit 16 bits and not be 0.
  std::string tempo_problem() const {
    if (division_ == 0) return {};
    const std::uint32_t us = (std::uint32_t(b_[pos_]) << 16) | (b_[pos_ + 1] << 8) | b_[pos_ + 2];
    const std::uint64_t tick_us = us / division_;
    const std::uint64_t divisor = 10 * ((tick_us * 7795) >> 16);
    if (tick_us > 0xFFFF || divisor > 0xFFFF || divisor == 0)
      return "has a tempo of " + str(us) + " us per quarter note, which at " + str(division_) +
             " ticks per quarter gives ticks the PC's timer cannot time";
    return {};
  }

  const Bytes& b_;
  std::size_t pos_, end_;
  unsigned division_;
};

// Walks the RIFF chunks from offset 12; calls `chunk(id, body, size)`
// until it returns true. False with `error` when a chunk runs past the end.
template <typename Chunk>
bool walk_riff(const Bytes& b, std::string& error, Chunk chunk) {
  std::size_t at = 12;
  while (at + 8 <= b.size()) {
    const std::uint32_t size = le32(b, at + 4);
    if (size > b.size() - at - 8) {
      error = "its '" + std::string(b.begin() + long(at), b.begin() + long(at + 4)) + "' chunk of " + str(size) +
              " bytes runs past the end of the file (truncated?)";
      return false;
    }
    if (chunk(std::string(b.begin() + long(at), b.begin() + long(at + 4)), at + 8, std::size_t(size))) return true;
    at += 8 + size + (size & 1);
  }
  return true;
}

}  // namespace

bool has_text(const Bytes& bytes, const char* text, std::size_t at) {
  const std::size_t n = std::strlen(text);
  return bytes.size() >= at + n && std::memcmp(bytes.data() + at, text, n) == 0;
}

FileKind identify(const Bytes& b) {
  if (has_text(b, "MThd")) return FileKind::kMidi;
  if (has_text(b, "RIFF") && has_text(b, "RMID", 8)) return FileKind::kRmid;
  if (has_text(b, "RIFF") && has_text(b, "WAVE", 8)) return FileKind::kWav;
  if (has_text(b, "CTMF")) return FileKind::kCmf;
  if (has_text(b, "Creative Voice File\x1A")) return FileKind::kVoc;
  if (has_text(b, "SBI\x1A")) return FileKind::kSbi;
  if (has_text(b, "IBK\x1A")) return FileKind::kIbk;
  if (col_problem(b).empty()) return FileKind::kCol;
  if (pix_problem(b).empty()) return FileKind::kPix;
  if (resource_problem(b).empty()) return FileKind::kResource;
  std::vector<TraceWrite> writes;
  std::string error;
  int line = 0;
  if (parse_trace(b, writes, error, line) && !writes.empty()) return FileKind::kTrace;
  return FileKind::kUnknown;
}

std::string describe(FileKind kind) {
  switch (kind) {
    case FileKind::kMidi: return "a Standard MIDI File";
    case FileKind::kRmid: return "a RIFF MIDI file (RMID)";
    case FileKind::kCmf: return "a Creative Music File (CMF)";
    case FileKind::kVoc: return "a Creative Voice File (VOC)";
    case FileKind::kWav: return "a WAV file";
    case FileKind::kSbi: return "an FM instrument (SBI)";
    case FileKind::kIbk: return "an FM instrument bank (IBK)";
    case FileKind::kCol: return "a palette file (COL)";
    case FileKind::kPix: return "a Mode-X image (PIX)";
    case FileKind::kResource: return "a resource file";
    case FileKind::kTrace: return "an OPL2 register trace";
    case FileKind::kUnknown: break;
  }
  return "no file kova knows";
}

std::string midi_problem(const Bytes& b) {
  if (!has_text(b, "MThd")) return "is not a Standard MIDI File (no \"MThd\")";
  if (b.size() < 14) return "is cut short inside its header";
  if (be32(b, 4) != 6) return "has a header of " + str(be32(b, 4)) + " bytes; the driver reads 6";
  const unsigned format = be16(b, 8), tracks = be16(b, 10), division = be16(b, 12);
  if (format > 1) return "is of format " + str(format) + "; the driver plays formats 0 and 1";
  if (tracks == 0) return "has no tracks";
  if (tracks > 32) return "has " + str(tracks) + " tracks; the driver plays at most 32";
  if (division & 0x8000) return "counts time in SMPTE frames; the driver plays ticks per quarter note";
  if (division == 0) return "has 0 ticks per quarter note";
  if (b.size() > kMaxSongBytes)
    return "is " + str(b.size()) + " bytes; the driver plays songs of up to 65520 bytes (one 64 KiB segment)";
  std::size_t at = 14;
  for (unsigned t = 1; t <= tracks; ++t) {
    if (at + 8 > b.size()) return "announces " + str(tracks) + " tracks and holds " + str(t - 1) + " (truncated?)";
    if (!has_text(b, "MTrk", at))
      return "has '" + std::string(b.begin() + long(at), b.begin() + long(at + 4)) + "' where track " + str(t) +
             " should begin";
    const std::uint32_t length = be32(b, at + 4);
    if (length > b.size() - at - 8)
      return "is cut short: track " + str(t) + " says " + str(length) + " bytes and the file holds " +
             str(b.size() - at - 8);
    if (std::string why = EventWalk(b, at + 8, at + 8 + length, division).problem(); !why.empty())
      return "track " + str(t) + " " + why;
    at += 8 + length;
  }
  return {};
}

std::string cmf_problem(const Bytes& b) {
  if (!has_text(b, "CTMF")) return "is not a Creative Music File (no \"CTMF\")";
  if (b.size() < 38) return "is cut short inside its header";
  const std::size_t instruments = le16(b, 6), music = le16(b, 8), count = le16(b, 36);
  const unsigned per_quarter = le16(b, 10), per_second = le16(b, 12);
  if (b.size() > kMaxSongBytes)
    return "is " + str(b.size()) + " bytes; the driver plays songs of up to 65520 bytes (one 64 KiB segment)";
  if (per_second < 19) return "plays " + str(per_second) + " ticks a second; the PC's timer takes 19 or more";
  if (count > 128) return "has " + str(count) + " instruments; the driver holds 128";
  if (instruments + 16 * count > b.size()) return "has an instrument block that runs past the end of the file";
  if (music >= b.size()) return "has its music block beyond the end of the file";
  if (std::string why = EventWalk(b, music, b.size(), per_quarter).problem(); !why.empty()) return "music " + why;
  return {};
}

std::string sbi_problem(const Bytes& b) {
  if (!has_text(b, "SBI\x1A")) return "is not an SBI instrument (no \"SBI\" and 0x1A)";
  if (b.size() < kSbiBytes) return "is cut short: an SBI instrument holds at least 47 bytes";
  return {};
}

std::string ibk_problem(const Bytes& b) {
  if (!has_text(b, "IBK\x1A")) return "is not an IBK bank (no \"IBK\" and 0x1A)";
  if (b.size() < kIbkBytes) return "is cut short: an IBK bank holds 128 instruments (2052 bytes or more)";
  return {};
}

std::string col_problem(const Bytes& b) {
  if (b.size() != 768) return "is not a palette file: a palette file has 768 bytes, this one " + str(b.size());
  for (std::size_t i = 0; i < b.size(); ++i)
    if (b[i] > 63)
      return "is not a palette file: level " + str(b[i]) + " of colour " + str(i / 3) + " is above the DAC's 63";
  return {};
}

std::string pix_problem(const Bytes& b) {
  if (b.size() < 4) return "is too short for an image header";
  const std::size_t width = le16(b, 0), height = le16(b, 2), n = width * height;
  const std::string size = str(width) + " x " + str(height);
  if (n == 0) return "is an empty image (" + size + ")";
  if (n > 65532) return "is " + size + " = " + str(n) + " pixels; an image holds at most 65532";
  if (b.size() < 4 + n) return "is cut short: " + str(b.size() - 4) + " of its " + str(n) + " pixel bytes";
  if (b.size() > 4 + n)
    return "holds " + str(b.size() - 4 - n) + " bytes after the " + str(n) + " pixels of its " + size;
  return {};
}

std::string resource_problem(const Bytes& b) {
  if (b.size() < 2) return "is shorter than the 2-byte entry count";
  const std::size_t count = le16(b, 0), directory_end = 2 + kResourceEntryBytes * count;
  if (directory_end > b.size())
    return "has a directory of " + str(count) + " entries that runs past the end of the file";
  std::uint64_t end = directory_end;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 2 + kResourceEntryBytes * i;
    const std::uint64_t size = le32(b, at), offset = le32(b, at + 8);
    const char* name = reinterpret_cast<const char*>(b.data() + at + 12);
    const std::size_t length = strnlen(name, kResourceNameBytes);
    if (length == kResourceNameBytes || !dos::is_83_name(std::string(name, length)))
      return "has entry " + str(i + 1) + " without a DOS 8.3 name";
    if (offset < directory_end || offset + size > b.size())
      return "has entry " + std::string(name, length) + " whose bytes lie outside the file";
    end = std::max<std::uint64_t>(end, offset + size);
  }
  if (end != b.size()) return "holds " + str(b.size() - end) + " bytes after its last entry";
  return {};
}

bool rmid_song(const Bytes& b, Bytes& song, std::string& error) {
  bool found = false;
  if (!walk_riff(b, error, [&](const std::string& id, std::size_t body, std::size_t size) {
        if (id != "data") return false;
        song.assign(b.begin() + long(body), b.begin() + long(body + size));
        found = true;
        return true;
      }))
    return false;
  if (!found || !has_text(song, "MThd")) {
    error = "holds no Standard MIDI File (a \"data\" chunk that begins with \"MThd\")";
    return false;
  }
  return true;
}

Bytes midi_with_short_header(const Bytes& song) {
  if (song.size() < 14 || be32(song, 4) <= 6 || be32(song, 4) > song.size() - 8) return song;
  Bytes out(song.begin(), song.begin() + 14);
  out[4] = out[5] = out[6] = 0;
  out[7] = 6;
  out.insert(out.end(), song.begin() + 8 + long(be32(song, 4)), song.end());
  return out;
}

}  // namespace kova::tools
