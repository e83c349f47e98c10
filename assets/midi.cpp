#include "assets/midi.h"

#include <algorithm>
#include <stdexcept>

#include "assets/bytes.h"

namespace kova::assets {
namespace {

void vlq(ByteWriter& w, std::uint32_t v) {
  std::uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = std::uint8_t(v & 0x7F);
    v >>= 7;
  } while (v);
  while (n-- > 0) w.u8(groups[n] | (n ? 0x80 : 0));
}

std::uint8_t data7(int v) {
  if (v < 0 || v > 127) throw std::invalid_argument("MIDI data byte out of range");
  return std::uint8_t(v);
}

std::uint8_t status(int kind, int channel) {
  if (channel < 0 || channel > 15) throw std::invalid_argument("MIDI channel out of range");
  return std::uint8_t(kind | channel);
}

}  // namespace

void MidiTrack::add(std::uint32_t tick, Order order, std::vector<std::uint8_t> bytes) {
  events_.push_back(Event{tick, order, std::uint32_t(events_.size()), std::move(bytes)});
}

void MidiTrack::note(std::uint32_t tick, std::uint32_t length, int channel, int note, int velocity) {
  add(tick, Order::kNoteOn, {status(0x90, channel), data7(note), data7(velocity)});
  add(tick + length, Order::kNoteOff, {status(0x80, channel), data7(note), 64});
}

void MidiTrack::controller(std::uint32_t tick, int channel, int number, int value) {
  add(tick, Order::kSetup, {status(0xB0, channel), data7(number), data7(value)});
}

void MidiTrack::program(std::uint32_t tick, int channel, int program) {
  add(tick, Order::kSetup, {status(0xC0, channel), data7(program)});
}

void MidiTrack::tempo(std::uint32_t tick, std::uint32_t us) {
  add(tick, Order::kSetup, {0xFF, 0x51, 3, std::uint8_t(us >> 16), std::uint8_t(us >> 8), std::uint8_t(us)});
}

void MidiTrack::time_signature(std::uint32_t tick, int numerator, int denominator_log2) {
  // 24 MIDI clocks per metronome click, 8 thirty-second notes per quarter.
  add(tick, Order::kSetup, {0xFF, 0x58, 4, std::uint8_t(numerator), std::uint8_t(denominator_log2), 24, 8});
}

void MidiTrack::text(std::uint32_t tick, int meta_type, std::string_view s) {
  ByteWriter w;
  w.u8(0xFF);
  w.u8(unsigned(meta_type));
  vlq(w, std::uint32_t(s.size()));
  w.text(s);
  add(tick, Order::kSetup, w.take());
}

std::vector<std::uint8_t> MidiTrack::encode(std::uint32_t end_tick) const {
  std::vector<const Event*> sorted;
  for (const Event& e : events_) {
    if (e.tick > end_tick) throw std::logic_error("MIDI event after the end of its track");
    sorted.push_back(&e);
  }
  std::sort(sorted.begin(), sorted.end(), [](const Event* a, const Event* b) {
    if (a->tick != b->tick) return a->tick < b->tick;
    if (a->order != b->order) return a->order < b->order;
    return a->serial < b->serial;
  });
  ByteWriter w;
  w.text("MTrk");
  w.u32be(0);  // length, patched below
  std::uint32_t now = 0;
  std::uint8_t running = 0;
  for (const Event* e : sorted) {
    vlq(w, e->tick - now);
    now = e->tick;
    std::size_t from = 0;
    if (e->bytes[0] < 0xF0) {
      // Running status: a channel message of the same status as the one
      // before it leaves its status byte out.
      if (e->bytes[0] == running) from = 1;
      running = e->bytes[0];
    } else {
      running = 0;  // meta and system events end running status
    }
    for (std::size_t i = from; i < e->bytes.size(); ++i) w.u8(e->bytes[i]);
  }
  vlq(w, end_tick - now);
  w.u8(0xFF);
  w.u8(0x2F);
  w.u8(0);
  w.patch_u32be(4, std::uint32_t(w.size() - 8));
  return w.take();
}

std::vector<std::uint8_t> encode_midi_file(int ticks_per_quarter, const std::vector<MidiTrack>& tracks,
                                           std::uint32_t end_tick) {
  ByteWriter w;
  w.text("MThd");
  w.u32be(6);
  w.u16be(1);  // format 1: simultaneous tracks
  w.u16be(unsigned(tracks.size()));
  w.u16be(unsigned(ticks_per_quarter));
  for (const MidiTrack& t : tracks) w.bytes(t.encode(end_tick));
  return w.take();
}

}  // namespace kova::assets
