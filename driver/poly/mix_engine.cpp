// The mix engine: each call mixes exactly the span of the DMA ring that the
// transfer has passed since the previous call, so the new bytes sound one
// lap (2048 bytes, about 113 ms) later. Channels are added one after
// another over the whole span; the inner loops run over stretches in which
// no loop point, end or cache edge can be met, so they do one table read
// and one add per byte.
#include <algorithm>
#include <cstring>

#include "driver/frame/driver.h"
#include "driver/poly/contribution.h"
#include "driver/poly/poly.h"

namespace kova::driver {

namespace {

// Output bytes, from 16.16 position `pos`, whose integer part stays below
// `limit` when `step` is added after each (pos is below limit already).
std::uint32_t bytes_below(std::uint32_t pos, std::uint32_t limit, std::uint32_t step) {
  std::uint64_t room = (std::uint64_t(limit) << 16) - pos;
  return std::uint32_t((room + step - 1) / step);
}

// Sound bytes straight out of conventional RAM.
struct DirectFetch {
  const std::uint8_t* image;  // positions 0 .. image_limit - 1
  std::uint32_t operator()(std::uint32_t pos, std::uint32_t step, std::uint32_t n, std::uint8_t* out,
                           const std::int8_t* contribution) const {
    for (std::uint32_t k = 0; k < n; ++k, pos += step)
      out[k] = std::uint8_t(out[k] + contribution[image[pos >> 16]]);
    return n;
  }
};

// The same through the memory map, for an image that reaches past
// conventional RAM or wraps at 1 MiB.
struct MappedFetch {
  const Memory& memory;
  std::uint32_t base;
  std::uint32_t operator()(std::uint32_t pos, std::uint32_t step, std::uint32_t n, std::uint8_t* out,
                           const std::int8_t* contribution) const {
    for (std::uint32_t k = 0; k < n; ++k, pos += step) {
      out[k] = std::uint8_t(out[k] + contribution[memory.read8(base + (pos >> 16))]);
    }
    return n;
  }
};

}  // namespace

// Through the channel's 256-byte window of its XMS image, refilled whenever
// the position leaves it (forwards, or backwards after a loop jump).
struct CacheFetch {
  Poly& poly;
  int c;
  const std::uint8_t* cache;
  std::uint32_t operator()(std::uint32_t pos, std::uint32_t step, std::uint32_t n, std::uint8_t* out,
                           const std::int8_t* contribution) const {
    SampleChannel& ch = poly.channel(c);
    auto p = std::uint16_t(pos >> 16);
    auto index = std::uint16_t(p - ch.cache_base);
    if (!ch.cache_valid || index >= kPolyCacheBytes) {
      ch.position = pos;  // the window starts at the position reached
      poly.poly_cache_fill(c);
      index = 0;
    }
    std::uint32_t room = kPolyCacheBytes - index;
    if (step != 0) n = std::min(n, bytes_below(pos, p + room, step));
    std::uint32_t rel = pos & 0xFFFF;  // position relative to p
    for (std::uint32_t k = 0; k < n; ++k, rel += step) {
      out[k] = std::uint8_t(out[k] + contribution[cache[index + (rel >> 16)]]);
    }
    return n;
  }
};

void Poly::poly_mix() {
  Digital& dig = d_.digital();
  std::uint16_t count = dig.dma_played_span();
  if (count == 0) return;
  std::uint8_t* span = d_.memory().ram_span(dig.ring_ptr.linear() + dig.fill_offset, count);
  if (span == nullptr) return;  // the ring lies in the driver's data area, in RAM
  mix_into(span, count);
}

void Poly::mix_into(std::uint8_t* out, std::uint16_t count) {
  std::memset(out, kSilentSample, count);
  Memory& mem = d_.memory();
  for (int c = 0; c < kPolyChannels; ++c) {
    SampleChannel& ch = channels_[c];
    if ((ch.active & 1) == 0) continue;
    if (ch.source == ImageSource::kXms) {
      CacheFetch fetch{*this, c, mem.ram_span(sample_cache(c).linear(), kPolyCacheBytes)};
      mix_channel(ch, out, count, fetch);
    } else if (ch.source == ImageSource::kConventional) {
      std::uint32_t base = std::uint32_t(ch.image_base) << 4;
      if (const std::uint8_t* image = mem.ram_span(base, ch.image_limit)) {
        DirectFetch fetch{image};
        mix_channel(ch, out, count, fetch);
      } else {
        MappedFetch fetch{mem, base};
        mix_channel(ch, out, count, fetch);
      }
    }
  }
}

template <typename Fetch>
void Poly::mix_channel(SampleChannel& ch, std::uint8_t* out, std::uint16_t count, Fetch& fetch) {
  const std::int8_t* contribution = kContribution[ch.volume & 63].data();
  const std::uint32_t step = ch.pitch_step;
  std::uint32_t pos = ch.position;
  std::uint32_t i = 0;
  while (i < count) {
    auto p = std::uint16_t(pos >> 16);
    std::uint16_t limit;
    if (ch.play_mode == 1) {
      if (p >= ch.loop_end) {  // back to the loop's start; the fraction carries on
        p = ch.loop_start;
        pos = (std::uint32_t(p) << 16) | (pos & 0xFFFF);
      }
      limit = ch.loop_end;
    } else {
      if (p >= ch.end_position) {
        if (ch.play_mode == 2) ch.play_mode = 1;  // a released channel loops again at its next start
        ch.active = 0;
        break;
      }
      limit = ch.end_position;
    }
    std::uint32_t n = count - i;
    if (p >= limit) {
      n = 1;  // a loop start at or past the loop end: one byte per jump
    } else if (step != 0) {
      n = std::min(n, bytes_below(pos, limit, step));
    }
    n = fetch(pos, step, n, out + i, contribution);
    i += n;
    pos += n * step;  // 32-bit: the integer part wraps at 65536
  }
  ch.position = pos;
}

void Poly::poly_cache_fill(int c) {
  SampleChannel& ch = channels_[c];
  ch.cache_base = std::uint16_t(ch.position >> 16);
  ch.cache_valid = true;
  // The window stops at the image's end (rounded to the move's even
  // length): a move reaching past the end of the XMS block would fail and
  // leave the whole window stale.
  std::uint32_t left = ch.image_limit > ch.cache_base ? ch.image_limit - ch.cache_base : 0;
  std::uint32_t length = std::min<std::uint32_t>(kPolyCacheBytes, (left + 1) & ~1u);
  const XmsBlock& xms = d_.xms();
  xms_read(xms.xms_offsets[ch.xms_asset] + ch.cache_base, sample_cache(c), length);
}

}  // namespace kova::driver
