#pragma once
// A started driver on a whole virtual PC, for the FM and music tests, with
// the OPL2 register writes, MPU-401 bytes and timer writes read back from
// the port trace, and a small builder of Standard MIDI Files.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "driver/frame/driver.h"
#include "kvlib/kvlib.h"
#include "pc/pc.h"

namespace kova::test {

struct OplWrite {
  std::uint8_t reg, value;
  bool operator==(const OplWrite&) const = default;
};

class MusicRig {
 public:
  explicit MusicRig(const PcConfig& config = {}) : pc_(config, &console_), scope_(pc_.runtime()) {
    kv_driver_start();
    // The program runs with interrupts disabled unless a test lets the timer
    // drive the song (sti): the song then advances only by service 47.
    m().cli();
    m().trace_ports(true);
    clear();
  }
  ~MusicRig() = default;

  Machine& m() { return pc_.machine(); }
  Pc& pc() { return pc_; }
  driver::Driver& d() { return kv_linked_driver(); }
  driver::Fm& fm() { return d().fm(); }
  driver::Music& music() { return d().music(); }

  void clear() { m().port_trace().clear(); }

  // OPL2 register writes: an index write to 0x388 followed by a data write to 0x389.
  std::vector<OplWrite> opl() {
    std::vector<OplWrite> out;
    int index = -1;
    for (const auto& a : m().port_trace()) {
      if (!a.write) continue;
      if (a.port == 0x388) index = a.value;
      if (a.port == 0x389 && index >= 0) out.push_back({std::uint8_t(index), a.value});
    }
    return out;
  }
  // Values written to one port, in order.
  std::vector<std::uint8_t> written(std::uint16_t port) {
    std::vector<std::uint8_t> out;
    for (const auto& a : m().port_trace())
      if (a.write && a.port == port) out.push_back(a.value);
    return out;
  }
  int reads(std::uint16_t port) {
    int n = 0;
    for (const auto& a : m().port_trace())
      if (!a.write && a.port == port) ++n;
    return n;
  }
  // Voices whose key bit went on (writes to 0xB0-0xB8 with bit 5 set), in order.
  std::vector<int> keyed_on() {
    std::vector<int> out;
    for (const OplWrite& w : opl())
      if (w.reg >= 0xB0 && w.reg <= 0xB8 && (w.value & 0x20)) out.push_back(w.reg - 0xB0);
    return out;
  }
  std::vector<int> keyed_off() {
    std::vector<int> out;
    for (const OplWrite& w : opl())
      if (w.reg >= 0xB0 && w.reg <= 0xB8 && !(w.value & 0x20)) out.push_back(w.reg - 0xB0);
    return out;
  }
  // Writes only an instrument load makes (the level registers 0x40-0x55
  // also change at every note): 0x20-0x35, 0x60-0x95, 0xC0-0xC8, 0xE0-0xF5.
  int instrument_writes() {
    int n = 0;
    for (const OplWrite& w : opl())
      if ((w.reg >= 0x20 && w.reg < 0x40) || (w.reg >= 0x60 && w.reg < 0xA0) || (w.reg >= 0xC0 && w.reg <= 0xC8) ||
          w.reg >= 0xE0)
        ++n;
    return n;
  }

  // A service call with AH = service.
  std::uint16_t call(int service, int al = 0, int bx = 0, int dx = 0, int di = 0) {
    return kv_gate(std::uint16_t(service), std::uint16_t(al), std::uint16_t(bx), std::uint16_t(dx),
                   std::uint16_t(di));
  }
  void note_on(int ch, int note, int vel = 100) { kv_fm_note_on(ch, note, vel); }
  void note_off(int ch, int note) { kv_fm_note_off(ch, note); }
  void controller(int ch, int number, int value) {
    music().midi_event_out(std::uint8_t(0xB0 | ch), std::uint8_t(number), std::uint8_t(value));
  }
  void tick(int n = 1) {
    for (int i = 0; i < n; ++i) call(47);
  }
  // Routes music to the MPU-401 in UART mode, where every message the
  // sequencer plays can be read back byte by byte.
  void use_mpu() {
    kv_mpu_uart_mode();
    kv_set_output_flags(0x10);
    pc().mpu401()->clear_sent();
  }
  std::vector<std::uint8_t> mpu_bytes() {
    std::vector<std::uint8_t> out;
    for (const auto& b : pc().mpu401()->sent()) out.push_back(b.value);
    pc().mpu401()->clear_sent();
    return out;
  }
  // The MPU-401 bytes each of the next `n` ticks sent.
  std::vector<std::vector<std::uint8_t>> ticks_sent(int n) {
    std::vector<std::vector<std::uint8_t>> out;
    mpu_bytes();
    for (int i = 0; i < n; ++i) {
      tick();
      out.push_back(mpu_bytes());
    }
    return out;
  }

  // Places an image in guest memory (far heap) and returns its address.
  FarPtr put(const std::vector<std::uint8_t>& bytes, FarPtr at = FarPtr(0x3000, 0)) {
    m().memory().write_block(at.linear(), bytes.data(), bytes.size());
    return at;
  }
  void play_midi(const std::vector<std::uint8_t>& file, FarPtr at = FarPtr(0x3000, 0)) {
    put(file, at);
    kv_midi_start_image(at);
  }
  void play_cmf(const std::vector<std::uint8_t>& file, FarPtr at = FarPtr(0x3000, 0)) {
    put(file, at);
    kv_cmf_start_image(at);
  }

 private:
  std::ostringstream console_;
  Pc pc_;
  rtl::ProgramScope scope_;
};

// --- Standard MIDI File builder ---
class Track {
 public:
  Track& delta(std::uint32_t ticks) {
    std::uint8_t g[5];
    int n = 0;
    do {
      g[n++] = std::uint8_t(ticks & 0x7F);
      ticks >>= 7;
    } while (ticks);
    while (n--) bytes.push_back(std::uint8_t(g[n] | (n ? 0x80 : 0)));
    return *this;
  }
  Track& raw(std::initializer_list<std::uint8_t> b) {
    bytes.insert(bytes.end(), b);
    return *this;
  }
  Track& on(std::uint32_t dt, int ch, int note, int vel = 100) {
    return delta(dt).raw({std::uint8_t(0x90 | ch), std::uint8_t(note), std::uint8_t(vel)});
  }
  Track& off(std::uint32_t dt, int ch, int note) {
    return delta(dt).raw({std::uint8_t(0x80 | ch), std::uint8_t(note), 0});
  }
  Track& tempo(std::uint32_t dt, std::uint32_t us) {
    return delta(dt).raw({0xFF, 0x51, 0x03, std::uint8_t(us >> 16), std::uint8_t(us >> 8), std::uint8_t(us)});
  }
  Track& end(std::uint32_t dt = 0) { return delta(dt).raw({0xFF, 0x2F, 0x00}); }
  std::vector<std::uint8_t> bytes;
};

inline void put_be(std::vector<std::uint8_t>& v, std::uint32_t x, int n) {
  for (int i = n - 1; i >= 0; --i) v.push_back(std::uint8_t(x >> (8 * i)));
}

inline std::vector<std::uint8_t> midi_file(int format, int division, const std::vector<Track>& tracks) {
  std::vector<std::uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
  put_be(f, std::uint32_t(format), 2);
  put_be(f, std::uint32_t(tracks.size()), 2);
  put_be(f, std::uint32_t(division), 2);
  for (const Track& t : tracks) {
    f.insert(f.end(), {'M', 'T', 'r', 'k'});
    put_be(f, std::uint32_t(t.bytes.size()), 4);
    f.insert(f.end(), t.bytes.begin(), t.bytes.end());
  }
  return f;
}

// A CMF image: 40-byte header, `instruments` records of 16 bytes (record k
// holds bytes k*16+i), then the music block.
inline std::vector<std::uint8_t> cmf_file(int instruments, std::uint16_t ticks_per_second,
                                          std::uint16_t ticks_per_quarter, const Track& music,
                                          std::uint16_t version = 0x0101) {
  std::vector<std::uint8_t> f(40, 0);
  auto put_le = [&f](std::size_t at, std::uint16_t v) {
    f[at] = std::uint8_t(v);
    f[at + 1] = std::uint8_t(v >> 8);
  };
  f[0] = 'C', f[1] = 'T', f[2] = 'M', f[3] = 'F';
  put_le(4, version);
  put_le(6, 40);
  put_le(8, std::uint16_t(40 + 16 * instruments));
  put_le(10, ticks_per_quarter);
  put_le(12, ticks_per_second);
  put_le(36, std::uint16_t(instruments));
  for (int k = 0; k < instruments; ++k)
    for (int i = 0; i < 16; ++i) f.push_back(std::uint8_t(k * 16 + i));
  for (std::uint8_t b : music.bytes) f.push_back(b);  // (insert trips a false -Warray-bounds in GCC 12)
  return f;
}

}  // namespace kova::test
