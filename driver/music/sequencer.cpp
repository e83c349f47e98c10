// The sequencer: one MIDI tick per timer interrupt, every track served in
// index order, all events that fall due at a tick played in that tick.
#include "driver/frame/driver.h"
#include "driver/music/midi.h"

namespace kova::driver {

namespace {
using midi::kMetaEndOfTrack, midi::kMetaEvent, midi::kMetaTempo, midi::kSysEx, midi::kSysExEscape;
constexpr int kVlqMaxBytes = 4;  // 28 bits, the largest quantity a MIDI file may hold
}  // namespace

void Music::init_sequencer_services() {
  d_.set_service(KvService::kMidiStartImage, [this](Regs& r) { midi_load(FarPtr(r.es, r.di)); });
  d_.set_service(KvService::kSongHalt, [this](Regs&) { song_halt(); });
  d_.set_service(KvService::kSongBusy, [this](Regs& r) { r.ax = playing; });
  d_.set_service(KvService::kSongLoop, [this](Regs& r) { song_loop = r.bl(); });
  d_.set_service(KvService::kCmfStartImage, [this](Regs& r) { cmf_load(FarPtr(r.es, r.di)); });
  d_.set_service(KvService::kSongResume, [this](Regs&) { playing = 1; });
  d_.set_service(KvService::kSongBeat, [this](Regs& r) { r.ax = beat_count; });
  d_.set_service(KvService::kSongTick, [this](Regs&) { seq_tick(); });
}

bool Music::read_byte(TrackState& track, std::uint8_t& byte) {
  if (track.track_position >= track.track_end) return false;
  byte = image_byte(std::uint16_t(track.track_position));
  ++track.track_position;
  return true;
}

bool Music::read_vlq(TrackState& track, std::uint32_t& value) {
  value = 0;
  for (int i = 0; i < kVlqMaxBytes; ++i) {
    std::uint8_t b;
    if (!read_byte(track, b)) return false;
    value = (value << 7) | (b & 0x7Fu);
    if ((b & 0x80) == 0) return true;
  }
  return false;  // longer than four bytes: not a quantity a file may hold
}

bool Music::skip(TrackState& track, std::uint32_t count) {
  if (count > track.track_end - track.track_position) {
    track.track_position = track.track_end;
    return false;
  }
  track.track_position += count;
  return true;
}

void Music::seq_tick() {
  if (!playing) return;
  if (++tick_in_beat >= ticks_per_beat) {
    tick_in_beat = 0;
    ++beat_count;
  }
  // The song's time counts from its first tick, which may have been
  // requested while the song (re)loaded and so come at once.
  const std::uint32_t divisor = d_.timer().timer_divisor;
  if (ticked_ && song_clocks < kMinLoopClocks) song_clocks += divisor;
  ticked_ = true;
  restarted_ = false;
  bool worked = false;
  if (restart_waiting) {
    song_end();  // a song that starts over now is served from the next tick on
    worked = restarted_;
  } else {
    for (current_track = 0; current_track < track_count; ++current_track) {
      worked |= track_serve(current_track);
      if (restarted_) break;  // a song that started over is served from the next tick on
    }
  }
  restarted_ = false;
  // A tick still at work when the next timer interrupt came left the program
  // no time; a start over waits for a tick that follows some.
  overran_ = worked && d_.timer().tick_pending();
}

bool Music::track_serve(int t) {
  TrackState& track = tracks[std::size_t(t)];
  if (!track.track_active) return false;
  if (track.track_delta != 0) {
    --track.track_delta;
    return false;
  }
  for (;;) {
    std::uint8_t byte;
    if (!read_byte(track, byte)) return end_of_track(t);
    if (byte == kMetaEvent) {
      std::uint8_t type;
      std::uint32_t length;
      if (!read_byte(track, type)) return end_of_track(t);
      if (type == kMetaEndOfTrack) return end_of_track(t);
      if (!read_vlq(track, length)) return end_of_track(t);
      if (type == kMetaTempo && length >= 3) {
        std::uint8_t t0, t1, t2;
        if (!read_byte(track, t0) || !read_byte(track, t1) || !read_byte(track, t2)) return end_of_track(t);
        apply_tempo((std::uint32_t(t0) << 16) | (std::uint32_t(t1) << 8) | t2);
        length -= 3;
      }
      if (!skip(track, length)) return end_of_track(t);
    } else if (byte == kSysEx || byte == kSysExEscape) {
      std::uint32_t length;
      if (!read_vlq(track, length) || !skip(track, length)) return end_of_track(t);
    } else {
      // A status byte is consumed and becomes the running status; a data
      // byte is the first data byte of a message with the running status.
      if (byte & midi::kStatusBit) {
        track.running_status = byte;
      } else {
        --track.track_position;
      }
      if (track.running_status == 0) return end_of_track(t);  // data with no status at all
      std::uint8_t data[2] = {0, 0};
      const int n = kEventLength[track.running_status >> 4];
      for (int i = 0; i < n; ++i)
        if (!read_byte(track, data[i])) return end_of_track(t);
      midi_event_out(track.running_status, data[0], data[1]);
    }
    std::uint32_t delta;
    if (!read_vlq(track, delta)) return end_of_track(t);
    track.track_delta = delta;
    if (delta != 0) {
      --track.track_delta;
      return true;
    }
  }
}

bool Music::end_of_track(int t) {
  tracks[std::size_t(t)].track_active = 0;
  for (int i = 0; i < track_count; ++i)
    if (tracks[std::size_t(i)].track_active) return true;
  song_end();
  return true;
}

void Music::song_end() {
  if (!song_loop) {
    restart_waiting = false;
    playing = 0;
    return;
  }
  // Starting over reloads the song: it waits until the song has lasted the
  // least loop length, and for a tick that came after the program had time.
  restart_waiting = song_clocks < kMinLoopClocks || overran_;
  if (restart_waiting) return;
  ++song_restarts;
  restarted_ = true;
  if (song_kind == 1) {
    cmf_load(song_image);
  } else {
    midi_load(song_image);
  }
}

void Music::apply_tempo(std::uint32_t us_per_beat) {
  // One tick lasts us_per_beat / ticks_per_beat microseconds; 7795 * 10 / 65536
  // (about 1.1894) turns microseconds into 1.19318 MHz timer clocks.
  if (ticks_per_beat == 0) return;
  const std::uint32_t tick_us = us_per_beat / ticks_per_beat;
  if (tick_us > 0xFFFF) return;  // a tick longer than the timer can count: the rate stays
  const std::uint32_t divisor = 10 * ((tick_us * 7795u) >> 16);
  if (divisor == 0 || divisor > 0xFFFF) return;
  Timer& timer = d_.timer();
  timer.timer_divisor = std::uint16_t(divisor);
  timer.set_timer_rate(std::uint16_t(divisor));
}

void Music::song_halt() {
  all_notes_off_outputs();
  playing = 0;
  d_.fm().fm_silence();
}

}  // namespace kova::driver
