#include "driver/music/music.h"

#include "driver/frame/driver.h"

namespace kova::driver {

void Music::init() {
  init_sequencer_services();
  init_routing_services();
}

std::uint8_t Music::image_byte(std::uint16_t offset) const {
  return d_.memory().read8(FarPtr(song_image.segment, offset));
}

std::uint16_t Music::image_word_be(std::uint16_t offset) const {
  return std::uint16_t((image_byte(offset) << 8) | image_byte(std::uint16_t(offset + 1)));
}

std::uint16_t Music::image_word_le(std::uint16_t offset) const {
  return std::uint16_t(image_byte(offset) | (image_byte(std::uint16_t(offset + 1)) << 8));
}

void Music::clear_tracks() {
  song_clocks = 0;
  ticked_ = false;
  restart_waiting = false;
  overran_ = false;
  for (TrackState& t : tracks) {
    t.track_active = 0;
    // A track that opens with a data byte must not borrow a status byte
    // that an earlier song left behind.
    t.running_status = 0;
  }
}

}  // namespace kova::driver
