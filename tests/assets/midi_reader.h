#pragma once
// Reads a Standard MIDI File the way a player walks it: chunk by chunk,
// delta times as variable-length numbers, running status within a track.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kova::test {

struct MidiEvent {
  std::uint32_t tick = 0;
  std::uint8_t status = 0;  // channel status, or 0xFF meta, 0xF0/0xF7 sysex
  std::uint8_t meta_type = 0;
  std::vector<std::uint8_t> data;  // the data bytes (channel) or payload (meta)
};

struct MidiTrackData {
  std::vector<MidiEvent> events;  // in file order, the end-of-track event last
};

struct MidiFile {
  int format = 0;
  int track_count = 0;
  int division = 0;
  std::vector<MidiTrackData> tracks;
};

inline MidiFile read_midi(const std::vector<std::uint8_t>& f) {
  auto need = [&](std::size_t at, std::size_t n) {
    if (at + n > f.size()) throw std::runtime_error("MIDI file truncated");
  };
  auto be16 = [&](std::size_t at) {
    need(at, 2);
    return unsigned(f[at] << 8 | f[at + 1]);
  };
  auto be32 = [&](std::size_t at) { return std::uint32_t(be16(at)) << 16 | be16(at + 2); };
  auto tag = [&](std::size_t at) {
    need(at, 4);
    return std::string(f.begin() + long(at), f.begin() + long(at) + 4);
  };

  MidiFile m;
  if (tag(0) != "MThd" || be32(4) != 6) throw std::runtime_error("no MThd header of 6 bytes");
  m.format = int(be16(8));
  m.track_count = int(be16(10));
  m.division = int(be16(12));
  std::size_t pos = 14;
  for (int t = 0; t < m.track_count; ++t) {
    if (tag(pos) != "MTrk") throw std::runtime_error("track chunk without MTrk");
    std::size_t end = pos + 8 + be32(pos + 4);
    need(pos + 8, end - pos - 8);
    std::size_t p = pos + 8;
    auto byte = [&]() {
      if (p >= end) throw std::runtime_error("event runs past its track chunk");
      return f[p++];
    };
    auto vlq = [&]() {
      std::uint32_t v = 0;
      std::uint8_t b;
      do {
        b = byte();
        v = v << 7 | (b & 0x7F);
      } while (b & 0x80);
      return v;
    };
    MidiTrackData track;
    std::uint32_t tick = 0;
    std::uint8_t running = 0;
    bool ended = false;
    while (!ended) {
      MidiEvent e;
      tick += vlq();
      e.tick = tick;
      std::uint8_t b = byte();
      if (b == 0xFF) {
        e.status = 0xFF;
        e.meta_type = byte();
        std::uint32_t n = vlq();
        for (std::uint32_t i = 0; i < n; ++i) e.data.push_back(byte());
        ended = e.meta_type == 0x2F;
      } else if (b == 0xF0 || b == 0xF7) {
        e.status = b;
        std::uint32_t n = vlq();
        for (std::uint32_t i = 0; i < n; ++i) e.data.push_back(byte());
      } else {
        if (b & 0x80) {
          running = b;
        } else {
          if (!running) throw std::runtime_error("data byte without a running status");
          --p;
        }
        e.status = running;
        int kind = running >> 4;
        int n = (kind == 0xC || kind == 0xD) ? 1 : 2;
        for (int i = 0; i < n; ++i) e.data.push_back(byte());
      }
      track.events.push_back(e);
    }
    if (p != end) throw std::runtime_error("bytes after the end-of-track event");
    m.tracks.push_back(std::move(track));
    pos = end;
  }
  if (pos != f.size()) throw std::runtime_error("bytes after the last track");
  return m;
}

}  // namespace kova::test
