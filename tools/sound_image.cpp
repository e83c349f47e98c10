#include "tools/sound_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

#include "driver/digital/voc.h"
#include "tools/host_formats.h"
#include "tools/sound_convert.h"

namespace kova::tools {

namespace {

std::uint16_t le16(const Bytes& b, std::size_t at) { return std::uint16_t(b[at] | (b[at + 1] << 8)); }
std::uint32_t le24(const Bytes& b, std::size_t at) { return le16(b, at) | (std::uint32_t(b[at + 2]) << 16); }
std::uint32_t le32(const Bytes& b, std::size_t at) { return le16(b, at) | (std::uint32_t(le16(b, at + 2)) << 16); }
std::string str(double v) { return std::to_string(std::llround(v)); }

// ---- what each player takes ----

struct Player {
  const char* name;         // "the card", ...
  double slowest, fastest;  // the rates it plays, Hz
  double convert_to;        // the rate a faster sound is converted to
  std::size_t max_data;     // sound bytes an image may hold; 0: no limit
  std::size_t max_image;    // bytes an image may hold; 0: no limit
};

constexpr double kDspSlowest = 1000000.0 / 256.0;  // time constant 0
constexpr double kDspFastest = 1000000.0 / 44.0;   // time constant 212

const Player& player(SoundPath path) {
  static const Player dsp{"the card", kDspSlowest, kDspFastest, kDspFastest, 0, 0};
  static const Player mixer{"the mixer", 16.0, 65535.0, 44100.0, 0xFFFF, 0};
  static const Player speaker{"the speaker", 16.0, 65535.0, 44100.0, 0, 0x10000};
  switch (path) {
    case SoundPath::kMixer: return mixer;
    case SoundPath::kSpeaker: return speaker;
    case SoundPath::kDsp: break;
  }
  return dsp;
}

bool plays(const Player& p, double rate) {
  if (&p == &player(SoundPath::kDsp)) return dsp_plays_rate(rate);
  return rate >= p.slowest && rate <= p.fastest;
}

// Rates above this are beyond any recording; the resampler's filter grows with the ratio.
constexpr double kFastestRead = 768000.0;

std::string fastest_read(double rate) {
  return "has a sample rate of " + str(rate) + " Hz, above the 768000 Hz kova reads";
}

std::string rate_range(const Player& p) { return str(p.slowest) + " to " + str(std::floor(p.fastest)) + " Hz"; }

std::string too_slow(const Player& p, double rate) {
  return "has a sample rate of " + str(rate) + " Hz, below the " + str(p.slowest) + " Hz " + p.name +
         " plays at the slowest (" + rate_range(p) + ")";
}

// False with `error` when an image of `image` bytes, `sound` of them sound,
// is more than the player reaches.
bool fits(const Player& p, std::size_t sound, std::size_t image, std::string& error) {
  if (p.max_data && sound > p.max_data) {
    error = "holds " + std::to_string(sound) + " bytes of 8-bit sound; " + p.name + " plays images of at most " +
            std::to_string(p.max_data);
    return false;
  }
  if (p.max_image && image > p.max_image) {
    error = "makes an image of " + std::to_string(image) + " bytes; " + p.name + " plays images of at most " +
            std::to_string(p.max_image);
    return false;
  }
  return true;
}

// The time constant the driver makes of a rate: 256 - 1000000 / rate.
std::uint8_t time_constant(double rate) { return std::uint8_t(256 - int(1000000.0 / rate)); }
double rate_of(std::uint8_t time_constant) { return 1000000.0 / (256 - time_constant); }

std::string shape(unsigned bits, bool is_float, unsigned channels) {
  std::string s = std::to_string(bits) + "-bit" + (is_float ? " float" : "");
  if (channels == 1) return s + " mono";
  if (channels == 2) return s + " stereo";
  return s + " " + std::to_string(channels) + "-channel";
}

// ---- decoding to one channel of -1.0 .. +1.0 ----

struct Samples {
  unsigned bits = 8;
  bool is_float = false;
  unsigned channels = 1;
};

float sample_at(const std::uint8_t* p, const Samples& s) {
  switch (s.bits) {
    case 8: return (float(p[0]) - 128.0f) / 128.0f;
    case 16: return float(std::int16_t(p[0] | (p[1] << 8))) / 32768.0f;
    case 24: {
      const std::int32_t v =
          std::int32_t((std::uint32_t(p[0]) << 8) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 24)) >> 8;
      return float(v) / 8388608.0f;
    }
    case 32: {
      const std::uint32_t u = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                              (std::uint32_t(p[3]) << 24);
      if (!s.is_float) return float(double(std::int32_t(u)) / 2147483648.0);
      float f;
      std::memcpy(&f, &u, 4);
      return std::isfinite(f) ? std::clamp(f, -1.0f, 1.0f) : 0.0f;
    }
    case 64: {
      std::uint64_t u = 0;
      for (int i = 7; i >= 0; --i) u = (u << 8) | p[i];
      double d;
      std::memcpy(&d, &u, 8);
      return std::isfinite(d) ? float(std::clamp(d, -1.0, 1.0)) : 0.0f;
    }
  }
  return 0.0f;
}

// The frames of `bytes` bytes at `at`, their channels averaged.
std::vector<float> decode_mono(const Bytes& b, std::size_t at, std::size_t bytes, const Samples& s) {
  const std::size_t width = s.bits / 8, frame = width * s.channels, frames = bytes / frame;
  std::vector<float> out(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    double sum = 0.0;
    for (unsigned c = 0; c < s.channels; ++c) sum += sample_at(&b[at + i * frame + c * width], s);
    out[i] = float(sum / s.channels);
  }
  return out;
}

// ---- WAV ----

struct WavLayout {
  unsigned tag = 0;  // 1 PCM, 3 float, after resolving EXTENSIBLE
  bool extensible = false;
  Samples samples;
  std::uint32_t rate = 0;
  std::size_t data_at = 0, data_bytes = 0;
  bool streamed = false;  // the data's size was left unknown: the data runs to the end of the file
  bool looping = false;   // the toolkit's looping mixer image (high half of the format length 1)
  std::vector<std::string> other_chunks;
  bool canonical() const {
    return tag == 1 && !extensible && samples.bits == 8 && samples.channels == 1 && data_at == 44 && !streamed;
  }
};

std::string codec_name(unsigned tag) {
  switch (tag) {
    case 0x0002: return "Microsoft ADPCM";
    case 0x0006: return "A-law";
    case 0x0007: return "mu-law";
    case 0x0011: return "IMA ADPCM";
    case 0x0031: return "GSM 6.10";
    case 0x0050: return "MPEG";
    case 0x0055: return "MP3";
  }
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%04X", tag);
  return std::string("format ") + hex;
}

// Sizes streaming writers put in a header when they cannot come back to it.
bool unknown_size(std::uint32_t size) { return size == 0xFFFFFFFF || size == 0x7FFFF000; }

bool read_format(const Bytes& b, std::size_t at, std::size_t size, WavLayout& w, std::string& error) {
  if (size < 16) {
    error = "has a format chunk of " + std::to_string(size) + " bytes (a format takes 16)";
    return false;
  }
  w.tag = le16(b, at);
  w.samples.channels = le16(b, at + 2);
  w.rate = le32(b, at + 4);
  const unsigned align = le16(b, at + 12);
  w.samples.bits = le16(b, at + 14);
  if (w.tag == 0xFFFE) {  // WAVE_FORMAT_EXTENSIBLE: the real tag leads the sub-format GUID
    static const std::uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                               0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    if (size < 40 || std::memcmp(&b[at + 26], kGuidTail, 14) != 0) {
      error = "has an EXTENSIBLE format chunk without a known sub-format";
      return false;
    }
    w.extensible = true;
    w.tag = le16(b, at + 24);
  }
  if (w.tag != 1 && w.tag != 3) {
    error = "is compressed (" + codec_name(w.tag) + "); only PCM plays";
    return false;
  }
  w.samples.is_float = w.tag == 3;
  const unsigned bits = w.samples.bits;
  if (w.tag == 1 ? bits != 8 && bits != 16 && bits != 24 && bits != 32 : bits != 32 && bits != 64) {
    error = "has " + std::to_string(bits) + "-bit " + (w.tag == 1 ? "PCM" : "float") +
            " samples, which kova does not read";
    return false;
  }
  if (w.samples.channels == 0) {
    error = "has 0 channels";
    return false;
  }
  if (align != w.samples.channels * bits / 8) {
    error = "has frames of " + std::to_string(align) + " bytes, where " +
            shape(bits, w.samples.is_float, w.samples.channels) + " takes " +
            std::to_string(w.samples.channels * bits / 8);
    return false;
  }
  return true;
}

bool parse_wav(const Bytes& b, WavLayout& w, std::string& error) {
  if (b.size() < 12 || !has_text(b, "RIFF") || !has_text(b, "WAVE", 8)) {
    error = "is not a WAV file";
    return false;
  }
  bool have_format = false, have_data = false;
  std::size_t at = 12;
  while (at + 8 <= b.size()) {
    const std::string id(b.begin() + long(at), b.begin() + long(at + 4));
    std::uint32_t size = le32(b, at + 4);
    const std::size_t body = at + 8, room = b.size() - body;
    if (id == "fmt " && at == 12 && (size >> 16) == 1 && (size & 0xFFFF) == 16) {
      size = 16;  // the toolkit's looping image keeps its flag in the length's high half
      w.looping = true;
    }
    if (id == "data" && !have_data) {
      have_data = true;
      w.data_at = body;
      if (size > room && unknown_size(size)) {
        w.streamed = true;
        size = std::uint32_t(room);
      } else if (size > room) {
        error = "is cut short: its data chunk says " + std::to_string(size) + " bytes and the file holds " +
                std::to_string(room);
        return false;
      }
      w.data_bytes = size;
    } else if (size > room) {
      if (have_data && have_format) break;  // a damaged chunk after the sound holds none of it
      error = "is cut short: its '" + id + "' chunk says " + std::to_string(size) + " bytes and the file holds " +
              std::to_string(room);
      return false;
    } else if (id == "fmt " && !have_format) {
      if (!read_format(b, body, size, w, error)) return false;
      have_format = true;
    } else if (id != "fmt ") {
      w.other_chunks.push_back(id);
    }
    at = body + size + (size & 1);
  }
  if (!have_format) {
    error = at + 8 > b.size() && !have_data ? "is cut short before its format chunk" : "has no format chunk";
    return false;
  }
  if (!have_data) {
    error = "has no data chunk";
    return false;
  }
  return true;
}

std::string wav_description(const WavLayout& w) {
  std::string s =
      shape(w.samples.bits, w.samples.is_float, w.samples.channels) + " at " + std::to_string(w.rate) + " Hz";
  std::vector<std::string> layout;
  if (w.extensible) layout.push_back("an EXTENSIBLE format chunk");
  for (const std::string& id : w.other_chunks) layout.push_back("a '" + id + "' chunk");
  if (w.streamed) layout.push_back("no data size");
  if (!layout.empty()) {
    s += " with ";
    for (std::size_t i = 0; i < layout.size(); ++i) s += (i ? ", " : "") + layout[i];
  }
  return s;
}

bool prepare_wav(const Bytes& file, SoundPath path, bool strict, SoundImage& out, std::string& error) {
  const Player& p = player(path);
  WavLayout w;
  if (!parse_wav(file, w, error)) return false;
  if (w.rate < p.slowest) {
    error = too_slow(p, w.rate);
    return false;
  }
  if (w.rate > kFastestRead) {
    error = fastest_read(w.rate);
    return false;
  }
  const bool rate_plays = plays(p, w.rate);
  std::size_t sound_bytes = w.data_bytes;
  double rate = w.rate;
  if (strict || (w.canonical() && rate_plays)) {
    if (!rate_plays) {
      error = "has a sample rate of " + std::to_string(w.rate) + " Hz, above the " + str(std::floor(p.fastest)) +
              " Hz " + p.name + " plays (without --strict it is converted)";
      return false;
    }
    if (w.streamed && path != SoundPath::kDsp) {
      error = "does not say how long its data is (a streamed file); without --strict it is rewritten";
      return false;
    }
    out.bytes = file;
    if (path != SoundPath::kDsp) {  // an image holds exactly its header and data
      out.bytes.resize(std::min(out.bytes.size(), w.data_at + w.data_bytes));
    }
    out.unchanged = out.bytes.size() == file.size();
  } else {
    Bytes samples;
    const bool copy = w.tag == 1 && w.samples.bits == 8 && w.samples.channels == 1 && rate_plays;
    if (copy) {
      samples.assign(file.begin() + long(w.data_at), file.begin() + long(w.data_at + w.data_bytes));
    } else {
      std::vector<float> mono = decode_mono(file, w.data_at, w.data_bytes, w.samples);
      if (!rate_plays) mono = resample(mono, w.rate, p.convert_to);
      samples = to_unsigned8(mono);
    }
    if (!rate_plays) rate = p.convert_to;
    out.bytes = wav_8bit_mono(std::uint32_t(std::floor(rate)), samples);
    out.unchanged = false;
    sound_bytes = samples.size();
    out.conversion = wav_description(w) + ", converted to 8-bit mono at " + str(std::floor(rate)) + " Hz" +
                     (!rate_plays ? " (band-limited" + std::string(copy ? ")" : ", dithered)")
                      : copy      ? ""
                                  : " (dithered)") +
                     " for " + p.name;
  }
  out.voc = false;
  out.seconds = double(sound_bytes) / rate;
  return fits(p, sound_bytes, out.bytes.size(), error);
}

// ---- VOC ----

// One stretch of a VOC file, in playing order.
struct VocPart {
  enum class Kind { kPcm, kPacked, kSilence } kind = Kind::kPcm;
  double rate = 0.0;
  int time_constant = -1;  // the byte it came with, when it came with one
  Samples samples;
  std::uint8_t pack = 0;
  std::size_t at = 0, bytes = 0;  // PCM or packed data in the file
  std::uint32_t silence = 0;      // samples of silence
};

struct VocLayout {
  std::vector<VocPart> parts;
  bool plain = true;                 // only the blocks the driver reads as meant: types 1, 2 and 3 from offset 26
  std::vector<std::string> changes;  // blocks left out or changed in conversion
};

constexpr std::size_t kMaxExpandedBytes = std::size_t(64) << 20;  // repeats are written out up to this

bool parse_voc(const Bytes& b, VocLayout& v, std::string& error) {
  if (b.size() < voc::kHeaderBytes) {
    error = "is cut short inside its 26-byte header";
    return false;
  }
  const std::size_t first = le16(b, 20);
  if (first < voc::kHeaderBytes || first > b.size()) {
    error = "says its first block is at offset " + std::to_string(first) + ", outside the file";
    return false;
  }
  v.plain = first == voc::kHeaderBytes;
  struct Extended {
    double rate;
    std::uint8_t pack;
    unsigned channels;
  };
  bool extended = false;
  Extended ext{};
  std::size_t repeat_from = 0, repeat_count = 0;
  bool repeating = false;
  std::size_t pos = first;
  while (pos < b.size() && b[pos] != voc::kTerminator) {
    const std::uint8_t type = b[pos];
    if (pos + voc::kBlockHeaderBytes > b.size()) {
      error = "is cut short inside the header of a block of type " + std::to_string(type);
      return false;
    }
    const std::size_t length = le24(b, pos + 1), body = pos + voc::kBlockHeaderBytes;
    if (length > b.size() - body) {
      error = "is cut short: a block of type " + std::to_string(type) + " says " + std::to_string(length) +
              " bytes and the file holds " + std::to_string(b.size() - body);
      return false;
    }
    const auto too_short = [&](std::size_t need) {
      if (length >= need) return false;
      error = "has a block of type " + std::to_string(type) + " of " + std::to_string(length) + " bytes (it takes " +
              std::to_string(need) + " or more)";
      return true;
    };
    VocPart part;
    switch (type) {
      case voc::kSound:  // time constant, pack, data (an extended block before it sets both)
        if (too_short(2)) return false;
        part.pack = b[body + 1];
        part.time_constant = b[body];
        part.rate = rate_of(b[body]);
        if (extended) {
          part.rate = ext.rate;
          part.pack = ext.pack;
          part.samples.channels = ext.channels;
          part.time_constant = -1;
          extended = false;
        }
        if (part.pack > 3) {
          error = "has a sound block packed as " + std::to_string(part.pack) + ", which the card does not know";
          return false;
        }
        part.kind = part.pack ? VocPart::Kind::kPacked : VocPart::Kind::kPcm;
        part.at = body + 2;
        part.bytes = length - 2;
        v.parts.push_back(part);
        break;
      case voc::kSoundContinued:
        if (v.parts.empty() || v.parts.back().kind == VocPart::Kind::kSilence) {
          error = "has more sound data (a block of type 2) where no sound block came before";
          return false;
        }
        part = v.parts.back();
        part.at = body;
        part.bytes = length;
        v.parts.push_back(part);
        break;
      case voc::kSilence:  // count, time constant
        if (too_short(3)) return false;
        part.kind = VocPart::Kind::kSilence;
        part.silence = le16(b, body);
        part.time_constant = b[body + 2];
        part.rate = rate_of(b[body + 2]);
        v.parts.push_back(part);
        break;
      case voc::kMarker:
      case voc::kText:
        v.plain = false;
        v.changes.push_back(type == voc::kMarker ? "a marker block left out" : "a text block left out");
        break;
      case voc::kRepeat:  // from here: count
        if (too_short(2)) return false;
        v.plain = false;
        repeating = true;
        repeat_from = v.parts.size();
        repeat_count = le16(b, body);
        break;
      case voc::kRepeatEnd:
        v.plain = false;
        if (!repeating) break;
        repeating = false;
        if (repeat_count == 0xFFFF) {
          v.changes.push_back("an endless repeat played once");
        } else {
          std::size_t total = 0;
          for (const VocPart& q : v.parts) total += q.bytes + q.silence;
          const std::vector<VocPart> stretch(v.parts.begin() + long(repeat_from), v.parts.end());
          std::size_t stretch_bytes = 0;
          for (const VocPart& q : stretch) stretch_bytes += q.bytes + q.silence;
          std::size_t times = 0;
          while (times < repeat_count && total + stretch_bytes <= kMaxExpandedBytes) {
            v.parts.insert(v.parts.end(), stretch.begin(), stretch.end());
            total += stretch_bytes;
            ++times;
          }
          v.changes.push_back(times < repeat_count ? "a repeat cut at 64 MiB" : "a repeat written out");
        }
        break;
      case voc::kExtended:  // time constant of 16 bits, pack, mono or stereo, for the next sound block
        if (too_short(4)) return false;
        v.plain = false;
        extended = true;
        ext.channels = b[body + 3] ? 2 : 1;
        ext.rate = 256000000.0 / (65536 - le16(b, body)) / ext.channels;
        ext.pack = b[body + 2];
        break;
      case voc::kSoundNew: {  // rate, bits, channels, codec, 4 reserved bytes, data
        if (too_short(12)) return false;
        v.plain = false;
        part.rate = le32(b, body);
        part.samples.bits = b[body + 4];
        part.samples.channels = b[body + 5];
        const unsigned codec = le16(b, body + 6);
        part.at = body + 12;
        part.bytes = length - 12;
        if (part.samples.channels == 0) {
          error = "has a sound block of 0 channels";
          return false;
        }
        if ((codec == 0 && part.samples.bits == 8) || (codec == 4 && part.samples.bits == 16)) {
          part.kind = VocPart::Kind::kPcm;
        } else if (codec >= 1 && codec <= 3 && part.samples.channels == 1) {
          part.kind = VocPart::Kind::kPacked;
          part.pack = std::uint8_t(codec);
        } else {
          error = codec == 6 || codec == 7 || codec == 0x200
                      ? "is compressed (" +
                            std::string(codec == 6   ? "A-law"
                                        : codec == 7 ? "mu-law"
                                                     : "16-bit ADPCM") +
                            "); only PCM and the card's own ADPCM play"
                      : "has a sound block of codec " + std::to_string(codec) + " with " +
                            std::to_string(part.samples.bits) + "-bit samples, which kova does not read";
          return false;
        }
        v.parts.push_back(part);
        break;
      }
      default: error = "has a block of type " + std::to_string(type) + ", which is no VOC block"; return false;
    }
    pos = body + length;
  }
  for (const VocPart& q : v.parts) {
    if (q.kind != VocPart::Kind::kSilence && (q.samples.channels > 1 || q.samples.bits != 8)) v.plain = false;
    if (q.rate > kFastestRead) {
      error = fastest_read(q.rate);
      return false;
    }
  }
  bool sound = false;
  for (const VocPart& q : v.parts) sound = sound || (q.kind != VocPart::Kind::kSilence && q.bytes > 0);
  if (!sound) {
    error = "has no sound block to play";
    return false;
  }
  return true;
}

// The parts' sounds as 8-bit mono at a rate, each copied when it is that
// already. A repeat written out lists the same parts many times over (up to
// 64 MiB of them): each is converted once and its bytes handed out again.
class PartBytes {
 public:
  explicit PartBytes(const Bytes& file) : file_(file) {}

  const Bytes& of(const VocPart& q, double rate) {
    const auto key = std::make_tuple(q.at, q.bytes, q.rate, rate);
    auto found = made_.find(key);
    if (found == made_.end()) found = made_.emplace(key, convert(q, rate)).first;
    return found->second;
  }
  bool computed() const { return computed_; }  // some part was decoded rather than copied

 private:
  Bytes convert(const VocPart& q, double rate) {
    const bool copy = q.samples.bits == 8 && q.samples.channels == 1 && std::fabs(q.rate - rate) < 1e-6;
    if (copy) return Bytes(file_.begin() + long(q.at), file_.begin() + long(q.at + q.bytes));
    computed_ = true;
    std::vector<float> mono = decode_mono(file_, q.at, q.bytes, q.samples);
    if (std::fabs(q.rate - rate) >= 1e-6) mono = resample(mono, q.rate, rate);
    return to_unsigned8(mono);
  }

  const Bytes& file_;
  std::map<std::tuple<std::size_t, std::size_t, double, double>, Bytes> made_;
  bool computed_ = false;
};

void put_block(Bytes& out, std::uint8_t type, const Bytes& body) {
  out.push_back(type);
  for (int i = 0; i < 3; ++i) out.push_back(std::uint8_t(body.size() >> (8 * i)));
  out.insert(out.end(), body.begin(), body.end());
}

Bytes voc_header() {
  Bytes b(reinterpret_cast<const std::uint8_t*>("Creative Voice File\x1A"),
          reinterpret_cast<const std::uint8_t*>("Creative Voice File\x1A") + 20);
  for (std::uint8_t x : {26, 0, 0x0A, 0x01, 0x29, 0x11}) b.push_back(x);  // first block, version 1.10, check word
  return b;
}

// A VOC of type 1 and 3 blocks the card plays as meant: each sound at its
// own time constant when the DSP plays it, else made 8-bit mono at 22727 Hz.
bool voc_for_dsp(const Bytes& file, const VocLayout& v, SoundImage& out, std::string& error) {
  const Player& p = player(SoundPath::kDsp);
  out.bytes = voc_header();
  PartBytes parts(file);
  bool band_limited = false;
  std::uint8_t open_tc = 0, open_pack = 0;
  Bytes open;  // sound of the block being gathered
  double seconds = 0.0;
  const auto close_block = [&] {
    for (std::size_t at = 0; at < open.size();) {  // a block's length has 24 bits
      const std::size_t n = std::min<std::size_t>(open.size() - at, 0xFFFFFF - 2);
      Bytes body{open_tc, open_pack};
      body.insert(body.end(), open.begin() + long(at), open.begin() + long(at + n));
      put_block(out.bytes, voc::kSound, body);
      at += n;
    }
    open.clear();
  };
  for (const VocPart& q : v.parts) {
    if (q.rate < p.slowest) {
      error = too_slow(p, q.rate);
      return false;
    }
    const bool rate_plays = plays(p, q.rate);
    const double rate = rate_plays ? q.rate : p.convert_to;
    const std::uint8_t tc = rate_plays && q.time_constant >= 0 ? std::uint8_t(q.time_constant) : time_constant(rate);
    if (q.kind == VocPart::Kind::kSilence) {
      close_block();
      const std::uint32_t count = rate_plays ? q.silence : std::uint32_t(std::lround(q.silence * rate / q.rate));
      put_block(out.bytes, voc::kSilence, {std::uint8_t(count), std::uint8_t(count >> 8), tc});
      seconds += count / rate_of(tc);
      continue;
    }
    if (q.kind == VocPart::Kind::kPacked && !rate_plays) {
      error = "has ADPCM sound at " + str(q.rate) + " Hz, faster than the card plays (" + rate_range(p) + ")";
      return false;
    }
    const std::uint8_t pack = q.kind == VocPart::Kind::kPacked ? q.pack : 0;
    if (!open.empty() && (tc != open_tc || pack != open_pack)) close_block();
    open_tc = tc;
    open_pack = pack;
    if (q.kind == VocPart::Kind::kPacked) {
      open.insert(open.end(), file.begin() + long(q.at), file.begin() + long(q.at + q.bytes));
      seconds += double(q.bytes) / rate_of(tc);  // an upper bound
      continue;
    }
    const Bytes& bytes = parts.of(q, rate);
    band_limited = band_limited || !rate_plays;
    open.insert(open.end(), bytes.begin(), bytes.end());
    seconds += double(bytes.size()) / rate_of(tc);
  }
  close_block();
  out.bytes.push_back(0);
  out.seconds = seconds;
  std::vector<std::string> changes = v.changes;
  if (parts.computed())
    changes.insert(changes.begin(), std::string("sound made 8-bit mono") +
                                        (band_limited ? " at 22727 Hz (band-limited, dithered)" : " (dithered)"));
  std::string what;
  for (std::size_t i = 0; i < changes.size(); ++i) what += (i ? ", " : "") + changes[i];
  out.conversion = "VOC blocks rewritten for the card" + (what.empty() ? std::string() : ": " + what);
  return true;
}

// One 8-bit mono WAV image of the whole sound, for the mixer or the speaker.
bool voc_as_wav(const Bytes& file, const VocLayout& v, SoundPath path, SoundImage& out, std::string& error) {
  const Player& p = player(path);
  double rate = 0.0;
  for (const VocPart& q : v.parts) {
    if (q.kind == VocPart::Kind::kPacked) {
      error = std::string("is packed (ADPCM); ") + p.name + " plays 8-bit sound only";
      return false;
    }
    if (q.kind == VocPart::Kind::kPcm && rate == 0.0) rate = q.rate;
  }
  if (rate < p.slowest) {
    error = too_slow(p, rate);
    return false;
  }
  const bool rate_plays = plays(p, rate);
  if (!rate_plays) rate = p.convert_to;
  rate = std::floor(rate + 0.5);  // the image's rate field holds whole hertz
  PartBytes parts(file);
  Bytes samples;
  for (const VocPart& q : v.parts) {
    if (q.kind == VocPart::Kind::kSilence) {
      samples.insert(samples.end(), std::size_t(std::lround(q.silence * rate / q.rate)), 0x80);
    } else {
      const Bytes& bytes = parts.of(q, rate);
      samples.insert(samples.end(), bytes.begin(), bytes.end());
    }
  }
  const bool computed = parts.computed();
  out.bytes = wav_8bit_mono(std::uint32_t(rate), samples);
  out.seconds = double(samples.size()) / rate;
  out.conversion = "VOC made a WAV image of 8-bit mono at " + str(rate) + " Hz" +
                   (computed ? std::string(rate_plays ? " (dithered)" : " (band-limited, dithered)") : "") +
                   " for " + p.name;
  return fits(p, samples.size(), out.bytes.size(), error);
}

// The image players read the first block only, at offset 26.
bool plain_single_block(const Bytes& file, const VocLayout& v, const Player& p) {
  if (!v.plain || v.parts.size() != 1 || file[voc::kHeaderBytes] != voc::kSound) return false;
  const VocPart& q = v.parts[0];
  return q.kind == VocPart::Kind::kPcm && plays(p, q.rate) && (!p.max_data || q.bytes <= p.max_data) &&
         (!p.max_image || file.size() <= p.max_image);
}

bool prepare_voc(const Bytes& file, SoundPath path, bool strict, SoundImage& out, std::string& error) {
  const Player& p = player(path);
  VocLayout v;
  if (!parse_voc(file, v, error)) return false;
  out.voc = true;
  double seconds = 0.0;
  bool all_play = true;
  for (const VocPart& q : v.parts) {
    seconds += q.kind == VocPart::Kind::kSilence ? q.silence / q.rate : q.bytes / q.rate;
    if (q.kind != VocPart::Kind::kSilence && q.rate < p.slowest) {
      error = too_slow(p, q.rate);
      return false;
    }
    all_play = all_play && plays(p, q.rate);
  }
  const bool as_it_is = path == SoundPath::kDsp ? v.plain && all_play : plain_single_block(file, v, p);
  if (strict || as_it_is) {
    if (!all_play) {
      error = "holds sound at a rate " + std::string(p.name) + " does not play (" + rate_range(p) +
              "); without --strict it is converted";
      return false;
    }
    if (p.max_image && file.size() > p.max_image) {
      error = "is " + std::to_string(file.size()) + " bytes; " + p.name + " plays images of at most " +
              std::to_string(p.max_image);
      return false;
    }
    out.bytes = file;
    out.seconds = seconds;
    return true;
  }
  out.unchanged = false;
  if (path == SoundPath::kDsp) return voc_for_dsp(file, v, out, error);
  out.voc = false;
  return voc_as_wav(file, v, path, out, error);
}

}  // namespace

bool wav_as_16bit_mono(const Bytes& file, std::vector<std::int16_t>& samples, int& rate, std::string& error) {
  WavLayout w;
  if (!parse_wav(file, w, error)) return false;
  if (w.rate == 0 || w.rate > kFastestRead) {
    error = "has a sample rate of " + std::to_string(w.rate) + " Hz";
    return false;
  }
  const std::vector<float> mono = decode_mono(file, w.data_at, w.data_bytes, w.samples);
  samples.resize(mono.size());
  for (std::size_t i = 0; i < mono.size(); ++i)
    samples[i] = std::int16_t(std::clamp(std::lround(double(mono[i]) * 32768.0), -32768L, 32767L));
  rate = int(w.rate);
  return true;
}

bool dsp_plays_rate(double rate) {
  if (rate <= 0.0) return false;
  const double period = std::floor(1000000.0 / rate);  // the driver's whole microseconds
  return period >= 44 && period <= 256;
}

bool prepare_sound(const Bytes& file, SoundPath path, bool strict, SoundImage& out, std::string& error) {
  out = SoundImage{};
  switch (identify(file)) {
    case FileKind::kWav: return prepare_wav(file, path, strict, out, error);
    case FileKind::kVoc: return prepare_voc(file, path, strict, out, error);
    default: break;
  }
  error = "is neither a VOC nor a WAV file";
  return false;
}

}  // namespace kova::tools
