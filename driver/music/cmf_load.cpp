// Creative Music Files: "CTMF", then little-endian header words (instrument
// block offset at 6, music block offset at 8, ticks per quarter note at 10,
// ticks per second at 12, instrument count at 36). Each instrument record
// is 16 bytes, the first 11 an FM instrument; the music block is one
// stream of delta times and events, played as a single MIDI track.
#include "driver/frame/driver.h"

namespace kova::driver {

namespace {
// Below 19 ticks per second the timer divisor would not fit 16 bits.
constexpr std::uint16_t kMinTicksPerSecond = 19;
constexpr std::uint32_t kCmfRecordBytes = 16;
}  // namespace

void Music::cmf_load(FarPtr image) {
  image = normalize_far(image);
  song_image = image;
  Fm& fm = d_.fm();
  fm.fm_reset();
  playing = 0;
  if (image_byte(0) != 'C' || image_byte(1) != 'T' || image_byte(2) != 'M' || image_byte(3) != 'F') return;
  clear_tracks();
  const std::uint16_t ticks_per_second = image_word_le(12);
  if (ticks_per_second < kMinTicksPerSecond) return;
  ticks_per_beat = image_word_le(10);
  const auto divisor = std::uint16_t(kTimerHz / ticks_per_second);
  Timer& timer = d_.timer();
  timer.set_timer_rate(divisor);
  timer.timer_divisor = divisor;

  const std::uint32_t instruments = image_word_le(6);
  std::uint32_t count = image_word_le(36);
  if (count > kFmInstrumentCount) count = kFmInstrumentCount;  // the table's size
  for (std::uint32_t k = 0; k < count; ++k) {
    const std::uint32_t record = instruments + kCmfRecordBytes * k;
    if (record + 11 > kSongSegmentEnd) break;  // records past the segment are not the file's
    for (std::uint32_t i = 0; i < 11; ++i) fm.fm_instruments[k][i] = image_byte(std::uint16_t(record + i));
  }

  TrackState& track = tracks[0];
  track.track_position = image_word_le(8);
  track.track_end = kSongSegmentEnd;  // the music block runs to its end-of-track event
  std::uint32_t delta = 0;
  if (!read_vlq(track, delta)) delta = 0;
  track.track_delta = delta;
  track_count = 1;
  track.track_active = 1;
  playing = 1;
  song_kind = 1;
  tick_in_beat = 0;
  beat_count = 0;
}

}  // namespace kova::driver
