#pragma once
// The polyphonic sample mixer: up to eight 8-bit samples, each with its own
// pitch, volume and loop, mixed in software into the DMA ring that the DSP
// plays at 18181 Hz.
//
//   poly.cpp        the channel services 49-54, 65, 68, 71 and the loads
//   mix_engine.cpp  poly_mix (background work) and the XMS sample cache
//   pitch.*         note table and the 8.8 x 8.8 step arithmetic
//   contribution.h  what one sample byte adds to the output at a volume
//
// Images lie in conventional memory (found by paragraph) or in the
// driver's XMS block (found by asset number); XMS images are read through a
// 256-byte window per channel that the XMS driver's move function refills.
#include <array>
#include <cstdint>

#include "driver/poly/sample_channel.h"
#include "pc/machine/regs.h"
#include "pc/memory/far_ptr.h"

namespace kova::driver {

class Driver;

inline constexpr std::uint16_t kPolyCacheBytes = 256;
inline constexpr std::uint16_t kPolyHeaderBytes = 64;

class Poly {
 public:
  explicit Poly(Driver& driver) : d_(driver) {}
  void init();

  // The mix engine, run by the background work while output_flags has
  // output_flag::kPolyRunning:
  // mixes exactly the span of the ring the transfer has passed.
  void poly_mix();
  // Sets `count` bytes at `out` to silence and adds every active channel
  // into them, moving the channels on by as many output bytes.
  void mix_into(std::uint8_t* out, std::uint16_t count);
  // Refills channel c's window of its XMS image from its current position.
  void poly_cache_fill(int c);
  SampleChannel& channel(int c) { return channels_[c]; }
  const SampleChannel& channel(int c) const { return channels_[c]; }
  FarPtr sample_cache(int c) const { return caches_ + std::uint16_t(c * kPolyCacheBytes); }
  FarPtr header_buffer() const { return header_buffer_; }

 private:
  void volume(Regs& r);          // 49
  void begin(Regs& r);           // 50
  void load(Regs& r, bool voc);  // 51 (WAV), 65 (VOC)
  void end(Regs& r);             // 52
  void trigger(Regs& r);         // 53

  // Where a load's header lies and how many positions its image covers;
  // false when the image cannot be played (an XMS asset never handed out).
  struct Image {
    FarPtr header;                // the image's first byte, or the header buffer
    std::uint16_t base_skew = 0;  // positions before the first byte (paragraph remainder)
    std::uint32_t bytes = 0;      // size when known (XMS assets), else 0
  };
  bool locate_image(SampleChannel& ch, const Regs& r, Image& image);
  // Store the header fields; return the image's extent in positions as the
  // header tells it (0: the image cannot be played).
  std::uint64_t read_wav_fields(SampleChannel& ch, const Image& image);
  std::uint64_t read_voc_fields(SampleChannel& ch, const Image& image);
  void unload(SampleChannel& ch);
  // Header fields that point past the image's `extent` (positions from the
  // base) are brought back inside it; an empty image leaves the channel unloaded.
  void clamp_to_image(SampleChannel& ch, std::uint64_t extent);
  // Copies `length` (even) bytes of the XMS block to `dest` with the XMS move.
  void xms_read(std::uint32_t block_offset, FarPtr dest, std::uint32_t length);
  void start_channel(int c);

  template <typename Fetch>
  void mix_channel(SampleChannel& ch, std::uint8_t* out, std::uint16_t count, Fetch& fetch);

  Driver& d_;
  std::array<SampleChannel, kPolyChannels> channels_{};
  FarPtr caches_;         // 8 x 256 bytes
  FarPtr header_buffer_;  // 64 bytes
};

}  // namespace kova::driver
