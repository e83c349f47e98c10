#include "tools/song_prep.h"

#include <algorithm>
#include <limits>

#include "driver/music/midi.h"

namespace kova::tools {

namespace {

constexpr std::size_t kFirstTrack = 14;    // after the 14-byte header
constexpr int kDrumChannel = 9;            // MIDI channel 10
constexpr int kFirstDrumOnlyChannel = 11;  // MIDI channels 12-16: one drum each in rhythm mode
constexpr std::uint8_t kFirstMappedDrum = 35, kLastMappedDrum = 68;

std::uint32_t be32(const SongBytes& f, std::size_t at) {
  return std::uint32_t(f[at]) << 24 | std::uint32_t(f[at + 1]) << 16 | std::uint32_t(f[at + 2]) << 8 | f[at + 3];
}

bool tag_at(const SongBytes& f, std::size_t at, const char* tag) {
  return at + 4 <= f.size() && std::equal(tag, tag + 4, f.begin() + std::ptrdiff_t(at));
}

// One channel message, meta event or system-exclusive event of a track.
struct Event {
  std::uint32_t tick = 0;     // absolute, from the track's start
  std::size_t status_at = 0;  // offset of its status byte; 0 under running status
  std::uint8_t status = 0;    // the channel status, or 0xFF meta, 0xF0/0xF7
  std::uint8_t meta = 0;
  std::uint8_t data1 = 0, data2 = 0;
  bool tempo = false;  // a tempo meta event with its three bytes
};

// Reads every track's events in file order, as a sequencer walks them:
// delta times, running status within a track, meta and system-exclusive
// lengths. False when the file is not a Standard MIDI File read through
// to the end of each of its tracks.
class Reader {
 public:
  explicit Reader(const SongBytes& f) : f_(f) {}

  bool read(std::vector<Event>& events) {
    if (!tag_at(f_, 0, "MThd") || f_.size() < kFirstTrack) return false;
    const int tracks = f_[10] << 8 | f_[11];
    std::size_t chunk = kFirstTrack;
    for (int t = 0; t < tracks; ++t) {
      if (!tag_at(f_, chunk, "MTrk") || chunk + 8 > f_.size()) return false;
      const std::size_t end = chunk + 8 + be32(f_, chunk + 4);
      if (end > f_.size() || end < chunk) return false;
      if (!read_track(chunk + 8, end, events)) return false;
      chunk = end;
    }
    return true;
  }

 private:
  bool vlq(std::size_t& at, std::size_t end, std::uint32_t& value) const {
    value = 0;
    for (int n = 0; n < 4; ++n) {
      if (at >= end) return false;
      const std::uint8_t b = f_[at++];
      value = value << 7 | (b & 0x7F);
      if (!(b & midi::kStatusBit)) return true;
    }
    return false;
  }

  bool read_track(std::size_t at, std::size_t end, std::vector<Event>& events) const {
    std::uint32_t tick = 0;
    std::uint8_t running = 0;
    while (at < end) {
      std::uint32_t delta = 0;
      if (!vlq(at, end, delta) || at >= end) return false;
      tick += delta;
      Event e;
      e.tick = tick;
      const std::uint8_t b = f_[at];
      if (b == midi::kMetaEvent || b == midi::kSysEx || b == midi::kSysExEscape) {
        e.status = b;
        ++at;
        if (b == midi::kMetaEvent) {
          if (at >= end) return false;
          e.meta = f_[at++];
        }
        std::uint32_t length = 0;
        if (!vlq(at, end, length) || length > end - at) return false;
        e.tempo = b == midi::kMetaEvent && e.meta == midi::kMetaTempo && length >= 3;
        at += length;
        events.push_back(e);
        if (b == midi::kMetaEvent && e.meta == midi::kMetaEndOfTrack) return true;
        continue;
      }
      if (b & midi::kStatusBit) {
        running = b;
        e.status_at = at++;
      } else if (running == 0) {
        return false;  // a data byte with no status before it
      }
      e.status = running;
      const int kind = running >> 4;
      const int data = kind == 0xC || kind == 0xD ? 1 : 2;
      if (end - at < std::size_t(data)) return false;
      e.data1 = f_[at++];
      if (data == 2) e.data2 = f_[at++];
      events.push_back(e);
    }
    return true;  // a track without an end-of-track event ends with its chunk
  }

  const SongBytes& f_;
};

bool is_note_on(const Event& e) { return (e.status & midi::kKindMask) == midi::kNoteOn && e.data2 != 0; }
bool is_channel_message(const Event& e) { return e.status >= midi::kNoteOff && e.status < midi::kSysEx; }

}  // namespace

const SongBytes kDefaultTempoEvent = {0x00, midi::kMetaEvent, midi::kMetaTempo, 0x03, 0x07, 0xA1, 0x20};
const SongBytes kRhythmOnEvent = {0x00, midi::kControlChange | 9, midi::kRhythmMode, 1};

SongScan scan_song(const SongBytes& file) {
  SongScan s;
  std::vector<Event> events;
  if (!Reader(file).read(events)) return s;
  s.readable = true;
  s.beat_division = !(file[12] & 0x80);
  constexpr std::uint32_t kNever = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t first_note = kNever, first_tempo = kNever;
  for (const Event& e : events) {
    if (e.tempo) first_tempo = std::min(first_tempo, e.tick);
    if (!is_channel_message(e)) continue;
    const int channel = e.status & 0x0F;
    s.used_channels |= std::uint16_t(1u << channel);
    if (!is_note_on(e)) continue;
    first_note = std::min(first_note, e.tick);
    s.note_channels |= std::uint16_t(1u << channel);
    if (channel == kDrumChannel) {
      ++s.drum_notes;
      if (e.data1 < kFirstMappedDrum || e.data1 > kLastMappedDrum) ++s.unmapped_drum_notes;
    }
  }
  s.tempo_before_first_note = first_tempo != kNever && first_tempo <= first_note;
  return s;
}

SongBytes insert_at_start(const SongBytes& file, const SongBytes& events) {
  if (!tag_at(file, kFirstTrack, "MTrk") || file.size() < kFirstTrack + 8 || (file[10] | file[11]) == 0) return file;
  SongBytes out(file);
  const std::uint32_t length = be32(file, kFirstTrack + 4) + std::uint32_t(events.size());
  for (int i = 0; i < 4; ++i) out[kFirstTrack + 4 + std::size_t(i)] = std::uint8_t(length >> (24 - 8 * i));
  out.insert(out.begin() + std::ptrdiff_t(kFirstTrack + 8), events.begin(), events.end());
  return out;
}

SongBytes move_channel(const SongBytes& file, int from, int to) {
  std::vector<Event> events;
  if (!Reader(file).read(events)) return file;
  SongBytes out(file);
  // Messages under running status follow the status byte they run on.
  for (const Event& e : events)
    if (e.status_at != 0 && is_channel_message(e) && (e.status & 0x0F) == from)
      out[e.status_at] = std::uint8_t((e.status & 0xF0) | (to & 0x0F));
  return out;
}

SongPrep prepare_song(const SongBytes& file, bool strict, RhythmChoice rhythm, bool fm) {
  SongPrep p;
  p.image = file;
  const SongScan scan = scan_song(file);
  if (strict || !scan.readable) return p;
  p.rhythm = fm && (rhythm == RhythmChoice::kOn || (rhythm == RhythmChoice::kAuto && scan.drum_notes > 0));
  SongBytes start;
  if (!scan.tempo_before_first_note && scan.beat_division) {
    p.default_tempo = true;
    start = kDefaultTempoEvent;
  }
  if (p.rhythm) {
    p.drum_notes = scan.drum_notes;
    p.dropped_notes = scan.unmapped_drum_notes;
    start.insert(start.end(), kRhythmOnEvent.begin(), kRhythmOnEvent.end());
    if (rhythm == RhythmChoice::kAuto) {
      // General MIDI's channels 12-16 are melodic: move their notes to
      // channels the file leaves free (1-9 and 11) rather than hear them
      // as drums.
      std::uint16_t used = scan.used_channels;
      for (int from = kFirstDrumOnlyChannel; from < 16; ++from) {
        if (!(scan.note_channels & (1u << from))) continue;
        int to = 0;
        while (to < kFirstDrumOnlyChannel && (to == kDrumChannel || (used & (1u << to)))) ++to;
        if (to == kFirstDrumOnlyChannel) break;  // no channel left
        used |= std::uint16_t(1u << to);
        p.image = move_channel(p.image, from, to);
        p.moved.emplace_back(from + 1, to + 1);
      }
    }
  }
  if (!start.empty()) p.image = insert_at_start(p.image, start);
  return p;
}

}  // namespace kova::tools
