#include "pc/host/wav_file.h"

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace kova {

namespace {
void put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
  put16(p, std::uint16_t(v));
  put16(p + 2, std::uint16_t(v >> 16));
}
std::uint16_t get16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t get32(const std::uint8_t* p) { return get16(p) | (std::uint32_t(get16(p + 2)) << 16); }

void make_header(std::uint8_t* h, int rate, int channels, std::uint32_t data_bytes) {
  std::memcpy(h, "RIFF", 4);
  put32(h + 4, 36 + data_bytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put32(h + 16, 16);
  put16(h + 20, 1);
  put16(h + 22, std::uint16_t(channels));
  put32(h + 24, std::uint32_t(rate));
  put32(h + 28, std::uint32_t(rate * channels * 2));
  put16(h + 32, std::uint16_t(channels * 2));
  put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  put32(h + 40, data_bytes);
}
}  // namespace

WavWriter::~WavWriter() { close(); }

bool WavWriter::open(const std::string& path, int rate, int channels) {
  close();
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) return false;
  owns_file_ = true;
  return start(rate, channels, true);
}

bool WavWriter::open(std::FILE* stream, int rate, int channels, bool may_seek) {
  close();
  file_ = stream;
  owns_file_ = false;
  return file_ && start(rate, channels, may_seek);
}

bool WavWriter::start(int rate, int channels, bool may_seek) {
  struct stat st {};
  seekable_ = may_seek && ::fstat(::fileno(file_), &st) == 0 && S_ISREG(st.st_mode) && std::ftell(file_) == 0;
  data_bytes_ = 0;
  failed_ = false;
  std::uint8_t header[44];
  make_header(header, rate, channels, 0);
  if (!seekable_) {  // the length is unknown and stays so
    put32(header + 4, 0xFFFFFFFF);
    put32(header + 40, 0xFFFFFFFF);
  }
  failed_ = std::fwrite(header, 1, 44, file_) != 44;
  // Remember the format for the final header.
  rate_channels_[0] = rate;
  rate_channels_[1] = channels;
  return !failed_;
}

void WavWriter::write(const std::int16_t* samples, std::size_t count) {
  if (!file_ || count == 0) return;
  std::vector<std::uint8_t> bytes(count * 2);
  for (std::size_t i = 0; i < count; ++i) put16(&bytes[i * 2], std::uint16_t(samples[i]));
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
  data_bytes_ += std::uint32_t(bytes.size());
}

bool WavWriter::close() {
  if (!file_) return !failed_;
  if (seekable_) {
    std::uint8_t header[44];
    make_header(header, rate_channels_[0], rate_channels_[1], data_bytes_);
    if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(header, 1, 44, file_) != 44) failed_ = true;
  }
  if (std::fflush(file_) != 0 || std::ferror(file_)) failed_ = true;
  if (owns_file_ && std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}

WavData read_wav_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open '" + path + "'");
  std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
    throw std::runtime_error("'" + path + "' is not a RIFF WAVE file");
  WavData w;
  bool have_fmt = false;
  std::size_t pos = 12;
  while (pos + 8 <= b.size()) {
    std::uint32_t size = get32(&b[pos + 4]);
    std::size_t body = pos + 8;
    if (size > b.size() - body) size = std::uint32_t(b.size() - body);  // a truncated file keeps what it has
    if (std::memcmp(&b[pos], "fmt ", 4) == 0 && size >= 16) {
      if (get16(&b[body]) != 1) throw std::runtime_error("'" + path + "' is not PCM");
      w.channels = get16(&b[body + 2]);
      w.rate = int(get32(&b[body + 4]));
      w.bits = get16(&b[body + 14]);
      have_fmt = true;
    } else if (std::memcmp(&b[pos], "data", 4) == 0) {
      if (!have_fmt) throw std::runtime_error("'" + path + "' has data before its format");
      if ((w.bits != 8 && w.bits != 16) || w.channels < 1)
        throw std::runtime_error("'" + path + "': only 8- and 16-bit PCM is read");
      w.raw.assign(b.begin() + long(body), b.begin() + long(body + size));
      std::size_t frame = std::size_t(w.channels) * std::size_t(w.bits / 8);
      for (std::size_t i = 0; i + frame <= w.raw.size(); i += frame) {
        float v =
            w.bits == 8 ? (float(w.raw[i]) - 128.0f) / 128.0f : float(std::int16_t(get16(&w.raw[i]))) / 32768.0f;
        w.samples.push_back(v);
      }
      return w;
    }
    pos = body + size + (size & 1);
  }
  throw std::runtime_error("'" + path + "' has no data chunk");
}

void write_wav_file(const std::string& path, int rate, const std::vector<std::int16_t>& samples) {
  WavWriter w;
  if (!w.open(path, rate)) throw std::runtime_error("cannot write '" + path + "'");
  w.write(samples.data(), samples.size());
  if (!w.close()) throw std::runtime_error("writing '" + path + "' failed");
}

}  // namespace kova
