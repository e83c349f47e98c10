#pragma once
// Writing Standard MIDI Files: tracks are collected as events at absolute
// ticks and written in time order with delta times.
#include <cstdint>
#include <string_view>
#include <vector>

namespace kova::assets {

class MidiTrack {
 public:
  // A note from `tick` for `length` ticks. Channels are 0 to 15 (MIDI 1 to 16).
  void note(std::uint32_t tick, std::uint32_t length, int channel, int note, int velocity);
  void controller(std::uint32_t tick, int channel, int number, int value);
  void program(std::uint32_t tick, int channel, int program);
  void tempo(std::uint32_t tick, std::uint32_t us_per_quarter);
  void time_signature(std::uint32_t tick, int numerator, int denominator_log2);
  void text(std::uint32_t tick, int meta_type, std::string_view s);

  // The chunk, "MTrk" with its length, its end-of-track event at `end_tick`.
  std::vector<std::uint8_t> encode(std::uint32_t end_tick) const;

 private:
  // Events of one tick go out note-offs first, then meta events, controllers
  // and program changes, then note-ons; otherwise in the order they came.
  enum class Order : int { kNoteOff = 0, kSetup = 1, kNoteOn = 2 };
  struct Event {
    std::uint32_t tick;
    Order order;
    std::uint32_t serial;
    std::vector<std::uint8_t> bytes;
  };
  void add(std::uint32_t tick, Order order, std::vector<std::uint8_t> bytes);
  std::vector<Event> events_;
};

// A format 1 file: header chunk, then the tracks, all ending at `end_tick`.
std::vector<std::uint8_t> encode_midi_file(int ticks_per_quarter, const std::vector<MidiTrack>& tracks,
                                           std::uint32_t end_tick);

}  // namespace kova::assets
