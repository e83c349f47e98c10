#pragma once
// The MIDI and CMF players and the routing of their notes.
//
//   sequencer.cpp   seq_tick, track_serve, read_vlq, tempo, stop and resume,
//                   services 12-14, 29, 31, 45, 47
//   midi_load.cpp   Standard MIDI File images (format 0 and 1)
//   cmf_load.cpp    Creative Music File images, service 30
//   routing.cpp     midi_event_out, all_notes_off, service 19
//   mpu_output.cpp  bytes to the MPU-401 in UART mode, service 56
//   speaker_notes.cpp  one channel's notes as square-wave tones, service 22
//
// The song image stays in guest memory and is read there: every read is
// checked against the end of the track it belongs to and the end of the
// image's 64 KiB segment, so no file, however damaged, makes the timer
// interrupt read outside it or loop without end.
#include <array>
#include <cstdint>

#include "pc/memory/far_ptr.h"

namespace kova::driver {

class Driver;

inline constexpr int kMaxTracks = 32;
// One past the last offset of the song's segment: tracks are 16-bit offsets.
inline constexpr std::uint32_t kSongSegmentEnd = 0x10000;
// The least a looping song lasts from its first tick, in timer input clocks
// (about 13.7 ms): one that ends sooner waits out the rest before it starts
// over. Starting
// over reloads the song inside the timer interrupt (about a hundred FM
// register writes, some 8 ms); a song shorter than that, started over at
// every tick, would leave the program no time at all.
inline constexpr std::uint32_t kMinLoopClocks = 0x4000;

struct TrackState {
  std::uint16_t track_active = 0;  // 1 until the track's end-of-track event
  std::uint32_t track_delta = 0;   // ticks still to wait before the next event
  // Offset in the song's segment of the next unread byte (0x10000 once the
  // segment's last byte has been read).
  std::uint32_t track_position = 0;
  std::uint8_t running_status = 0;  // last status byte read in this track; 0 = none yet
  // One past the last byte the track may read: the end of its chunk, never
  // beyond the end of the segment.
  std::uint32_t track_end = 0;
};

class Music {
 public:
  explicit Music(Driver& driver) : d_(driver) {}
  void init();

  // --- the sequencer ---
  // One sequencer tick (service 47), run by the timer interrupt while
  // output_flags routes music to an output.
  void seq_tick();
  // Service 13 routine: stop the sequencer and silence its notes.
  void song_halt();
  // Load and start a song image (services 12 and 30, and restarts).
  void midi_load(FarPtr image);
  void cmf_load(FarPtr image);

  // --- note output ---
  void midi_event_out(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
  void mpu_write(std::uint8_t byte);
  void speaker_note(std::uint8_t kind, int channel, std::uint8_t note, std::uint8_t velocity);
  void all_notes_off(int channel);
  // Step 1 of all_notes_off alone: the MPU-401's or the speaker's part.
  void all_notes_off_outputs();

  // Sequencer state.
  FarPtr song_image;
  std::uint8_t song_kind = 0;  // 0 = MIDI file, 1 = CMF file
  std::uint16_t track_count = 0;
  std::uint16_t ticks_per_beat = 0;
  std::uint16_t tick_in_beat = 0;
  std::uint16_t beat_count = 0;
  std::uint8_t song_loop = 1;
  std::uint8_t playing = 0;
  std::uint16_t current_track = 0;
  std::array<TrackState, kMaxTracks> tracks{};
  // How often a looping song has started over from its end (for the host
  // that counts repetitions; the driver itself never reads it).
  std::uint32_t song_restarts = 0;
  // Timer clocks since the song's first tick after it (re)started, at the
  // divisor of each tick; and whether its tracks have all ended and it waits to
  // start over: until kMinLoopClocks have passed, and for a tick that
  // follows some time of the program's.
  std::uint32_t song_clocks = 0;
  bool restart_waiting = false;

  // Note output state.
  std::uint8_t speaker_channel = 0;
  // Timer channel 2 divisor of the last speaker note; speaker playback loads
  // it back into the channel when it ends.
  std::uint16_t speaker_divisor = 0;

 private:
  void init_sequencer_services();
  void init_routing_services();
  // Serves a track at this tick; true when it read any event.
  bool track_serve(int t);
  // A track's end (true: the tick's work for it).
  bool end_of_track(int t);
  // Every track has ended: start over, wait to, or stop.
  void song_end();
  void apply_tempo(std::uint32_t us_per_beat);
  void clear_tracks();
  // Bounded reads of a track's bytes; false at the track's end.
  bool read_byte(TrackState& track, std::uint8_t& byte);
  bool read_vlq(TrackState& track, std::uint32_t& value);
  bool skip(TrackState& track, std::uint32_t count);
  std::uint8_t image_byte(std::uint16_t offset) const;
  std::uint16_t image_word_be(std::uint16_t offset) const;
  std::uint16_t image_word_le(std::uint16_t offset) const;
  bool mpu_wait(std::uint8_t bit);
  bool mpu_reset_uart();  // service 56

  Driver& d_;
  bool restarted_ = false;  // set when a song started over inside the current tick
  // The last tick that served events or started the song over was still at
  // work when the next timer interrupt came.
  bool overran_ = false;
  bool ticked_ = false;  // the song has had its first tick since it (re)started
};

// Data bytes of a channel message, by the high four bits of its status.
inline constexpr std::uint8_t kEventLength[16] = {0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 1, 1, 2, 0};

// Timer channel 2 divisors of the speaker's notes, by transposed note number.
const std::array<std::uint16_t, 128>& speaker_divisor_table();

}  // namespace kova::driver
