/*
 * Models a four-channel DMA controller whose registers are programmed through ports and whose
 * bytes move when a device calls the transfer method, not on a clock of its own. Port accesses and
 * watched CPU writes first bring the registered devices up to the current time, so what they see
 * or change matches the bytes already due. One channel can also be tracked: its buffer carries a
 * mark per byte, set when the CPU writes it and cleared when the device reads it, and a read that
 * finds no mark counts as stale. The tracked buffer is taken from the base registers when the
 * channel is unmasked.
 */
#include "pc/devices/dma/dma8237.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "pc/machine/io_bus.h"
#include "pc/machine/scheduler.h"
#include "pc/memory/memory.h"

namespace kova {

namespace {
// Page register port of each channel.
constexpr std::uint16_t kPagePort[4] = {0x87, 0x83, 0x81, 0x82};

// The page is never carried into, so an address past 0xFFFF wraps inside its 64 KiB page, and the
// result is cut to 20 bits: page 0x1F with address 0x1234 gives 0xF1234.
std::uint32_t linear_of(std::uint8_t page, std::uint16_t address) {
  return ((std::uint32_t(page) << 16) | address) & 0xFFFFF;
}
}  // namespace

DmaChannel::DmaChannel(Dma8237& dma, int channel) : dma_(&dma), channel_(channel) {
  if (channel < 0 || channel > 3) throw std::invalid_argument("DMA channel must be 0 to 3");
}

Dma8237::Dma8237(Scheduler& scheduler, Memory& memory) : scheduler_(scheduler), memory_(memory) {}

Dma8237::~Dma8237() {
  // The memory's watch holds a raw pointer to this object, so it has to go first; a watch that
  // someone else has installed since is left alone.
  if (memory_.write_watch().context == this) memory_.set_write_watch({});
}

void Dma8237::attach(IoBus& bus) {
  PortHandler h{[](void* c, std::uint16_t p) { return static_cast<Dma8237*>(c)->read(p); },
                [](void* c, std::uint16_t p, std::uint8_t v) { static_cast<Dma8237*>(c)->write(p, v); }, this};
  bus.map(0x00, 16, h);
  for (std::uint16_t port : kPagePort) bus.map(port, 1, h);
}

void Dma8237::set_requester(int channel, CatchUp catch_up, void* context) {
  requester_[channel] = Requester{catch_up, context};
}

void Dma8237::catch_up_requesters() {
  Ticks now = scheduler_.now();
  for (const Requester& r : requester_)
    if (r.catch_up) r.catch_up(r.context, now);
}

// --- ports ---

std::uint8_t Dma8237::read(std::uint16_t port) {
  catch_up_requesters();
  if (port < 0x08) {
    const Channel& c = ch_[port >> 1];
    // Even ports are addresses and odd ones counts: port 5 is the count of channel 2.
    std::uint16_t v = (port & 1) ? c.current_count : c.current_address;
    std::uint8_t byte = flip_flop_high_ ? std::uint8_t(v >> 8) : std::uint8_t(v);
    // One flip-flop serves the four channels and both directions, so a lone byte access shifts the
    // meaning of the next one, whichever channel it goes to.
    flip_flop_high_ = !flip_flop_high_;
    return byte;
  }
  if (port == 0x08) {
    std::uint8_t s = status_;
    status_ &= 0xF0;  // reading the status clears the terminal-count bits
    return s;
  }
  for (int n = 0; n < 4; ++n)
    if (port == kPagePort[n]) return ch_[n].page;
  return port == 0x0D ? 0x00 : 0xFF;  // 0x0D reads the temporary register
}

void Dma8237::write(std::uint16_t port, std::uint8_t value) {
  catch_up_requesters();
  if (port < 0x08) {
    Channel& c = ch_[port >> 1];
    std::uint16_t& base = (port & 1) ? c.base_count : c.base_address;
    std::uint16_t& current = (port & 1) ? c.current_count : c.current_address;
    if (flip_flop_high_) {
      base = std::uint16_t((base & 0x00FF) | (value << 8));
    } else {
      base = std::uint16_t((base & 0xFF00) | value);
    }
    // Each half written reloads the whole current register from the base, so a channel that had
    // advanced loses its progress on the first byte.
    current = base;
    flip_flop_high_ = !flip_flop_high_;
  } else if (port == 0x0A) {
    set_mask(value & 3, (value & 4) != 0);
  } else if (port == 0x0B) {
    ch_[value & 3].mode = value;
  } else if (port == 0x0C) {
    flip_flop_high_ = false;
  } else if (port == 0x0D) {
    flip_flop_high_ = false;
    status_ = 0;
    for (int n = 0; n < 4; ++n) set_mask(n, true);
  } else if (port == 0x0E) {
    for (int n = 0; n < 4; ++n) set_mask(n, false);
  } else if (port == 0x0F) {
    // A set bit masks its channel: 0x0D leaves only channel 1 open.
    for (int n = 0; n < 4; ++n) set_mask(n, (value >> n) & 1);
  } else {
    for (int n = 0; n < 4; ++n)
      if (port == kPagePort[n]) ch_[n].page = value;
  }
  // A device that was held back (masked channel, new address) starts now.
  catch_up_requesters();
}

void Dma8237::set_mask(int channel, bool masked) {
  bool was = ch_[channel].masked;
  ch_[channel].masked = masked;
  // Programs set address, count and mode while the channel is masked, so the watched buffer is
  // recomputed only on the masked-to-open step, when the registers should be complete.
  if (was && !masked && channel == tracked_) update_watch();
}

// --- the device side ---

void Dma8237::terminal_count(int channel) {
  Channel& c = ch_[channel];
  status_ |= std::uint8_t(1u << channel);
  if (c.auto_initialise()) {
    c.current_address = c.base_address;
    c.current_count = c.base_count;
  } else {
    // The transfer has already wrapped the count to 0xFFFF here; the mask is what ends the loop
    // there.
    c.current_count = 0xFFFF;
    c.masked = true;
  }
}

// Moves up to n bytes and returns how many went; the result falls short when the channel is masked
// or reaches its end without auto-initialise. Type 2 reads memory into data, type 1 writes data to
// memory, and other types only advance the registers.
int Dma8237::transfer(int channel, std::uint8_t* data, int n) {
  Channel& c = ch_[channel];
  const Memory& mem = memory_;
  int type = c.transfer_type();
  bool tracked = channel == tracked_ && watch_length_ != 0 && type == 2;
  int moved = 0;
  while (moved < n && !c.masked) {
    // A run: bytes up to the terminal count or the end of the 64 KiB page.
    std::uint32_t remaining = std::uint32_t(c.current_count) + 1;
    // A run stops where the 16-bit address would wrap, so it is contiguous in memory: from 0xFFF0
    // upwards at most 16 bytes, from 0x000F downwards also 16. Both limits are at least 1, so the
    // loop always advances.
    std::uint32_t to_page_end = c.decrement() ? std::uint32_t(c.current_address) + 1 : 0x10000u - c.current_address;
    std::uint32_t run = std::min<std::uint32_t>({std::uint32_t(n - moved), remaining, to_page_end});
    std::uint8_t* d = data + moved;
    if (c.decrement()) {
      for (std::uint32_t i = 0; i < run; ++i) {
        std::uint32_t lin = linear_of(c.page, std::uint16_t(c.current_address - i));
        if (type == 2) d[i] = mem.read8(lin);
        else if (type == 1) memory_.bus_write8(lin, d[i]);
      }
    } else {
      std::uint32_t lin = linear_of(c.page, c.current_address);
      if (type == 2) {
        if (const std::uint8_t* src = mem.ram_span(lin, run)) std::memcpy(d, src, run);
        else
          for (std::uint32_t i = 0; i < run; ++i) d[i] = mem.read8(lin + i);
      } else if (type == 1) {
        if (std::uint8_t* dst = memory_.bus_master_span(lin, run)) std::memcpy(dst, d, run);
        else
          for (std::uint32_t i = 0; i < run; ++i) memory_.bus_write8(lin + i, d[i]);
      }
    }
    // This must come before the address advances, since the offsets are counted from the start of
    // the run.
    if (tracked) {
      for (std::uint32_t i = 0; i < run; ++i) {
        std::uint16_t a = std::uint16_t(c.decrement() ? c.current_address - i : c.current_address + i);
        if (c.page != watch_page_) break;
        long off = watched_offset(a);
        if (off < 0) continue;
        if (!refreshed_[std::size_t(off)]) ++stale_reads_;
        refreshed_[std::size_t(off)] = 0;
      }
    }
    c.current_address = std::uint16_t(c.decrement() ? c.current_address - run : c.current_address + run);
    // The register holds the count less one: with 3 in it, a run of 4 bytes wraps it to 0xFFFF,
    // and terminal count follows.
    c.current_count = std::uint16_t(c.current_count - run);
    moved += int(run);
    if (run == remaining) terminal_count(channel);
  }
  return moved;
}

// --- refill tracking ---

void Dma8237::track_refills(int channel) {
  tracked_ = channel;
  // A real buffer is at least one byte long, so length 0 never matches in update_watch and forces
  // fresh marks and a new watch.
  watch_length_ = 0;
  if (channel < 0) {
    if (memory_.write_watch().context == this) memory_.set_write_watch({});
    return;
  }
  update_watch();
}

long Dma8237::watched_offset(std::uint16_t address) const {
  // The 16-bit subtraction handles buffers that wrap in their page: with base 0xFFF0 and length
  // 0x20, address 0x0005 gives offset 0x15.
  std::uint16_t off = watch_decrement_ ? std::uint16_t(watch_base_ - address) : std::uint16_t(address - watch_base_);
  return off < watch_length_ ? long(off) : -1;
}

void Dma8237::update_watch() {
  const Channel& c = ch_[tracked_];
  std::uint32_t length = std::uint32_t(c.base_count) + 1;
  if (watch_length_ == length && watch_page_ == c.page && watch_base_ == c.base_address &&
      watch_decrement_ == c.decrement())
    return;  // the same buffer: its marks stand
  watch_length_ = length;
  watch_page_ = c.page;
  watch_base_ = c.base_address;
  watch_decrement_ = c.decrement();
  // Bytes start out marked, so the first pass over a new buffer counts nothing as stale.
  refreshed_.assign(length, 1);
  // The memory range to watch: the buffer itself, or its whole page when the
  // buffer wraps round inside the page.
  std::uint32_t low = c.decrement() ? std::uint32_t(c.base_address) + 1 - length : c.base_address;
  // Counting down from base 0x0FFF, a length of 0x1000 just fits and starts at 0, while 0x1001
  // would wrap. When it wraps, low is meaningless and goes unused.
  bool wraps = c.decrement() ? c.base_address + 1u < length : c.base_address + length > 0x10000u;
  WriteWatch w;
  w.first = wraps ? linear_of(c.page, 0) : linear_of(c.page, std::uint16_t(low));
  w.count = wraps ? 0x10000u : length;
  w.hit = &Dma8237::on_cpu_write;
  w.context = this;
  memory_.set_write_watch(w);
}

void Dma8237::on_cpu_write(void* self, std::uint32_t linear, std::size_t n) {
  auto* dma = static_cast<Dma8237*>(self);
  // Bytes the device takes before this write must still see the old values.
  dma->catch_up_requesters();
  // Marking comes after the catch-up because the reads made there clear marks; in the other order,
  // a read of the old value would use up the mark meant for the new one.
  dma->mark_refreshed(linear, n);
}

void Dma8237::mark_refreshed(std::uint32_t linear, std::size_t n) {
  if (watch_length_ == 0) return;
  std::uint32_t page_base = linear_of(watch_page_, 0);
  if (!watch_decrement_ && std::uint32_t(watch_base_) + watch_length_ <= 0x10000u) {
    // The usual buffer, increasing and inside its page: one range.
    std::uint64_t first = page_base + watch_base_, last = first + watch_length_;
    std::uint64_t lo = std::max<std::uint64_t>(first, linear),
                  hi = std::min<std::uint64_t>(last, std::uint64_t(linear) + n);
    // Only the overlap is marked: 4 bytes written at 0x20FFE against a buffer starting at 0x21000
    // set marks 0 and 1.
    if (lo < hi) std::fill(refreshed_.begin() + long(lo - first), refreshed_.begin() + long(hi - first), 1);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t lin = (linear + std::uint32_t(i)) & 0xFFFFF;
    // The subtraction is unsigned, so addresses below the page become huge and this one test
    // rejects both sides.
    if (lin - page_base >= 0x10000u) continue;
    long off = watched_offset(std::uint16_t(lin - page_base));
    if (off >= 0) refreshed_[std::size_t(off)] = 1;
  }
}

}  // namespace kova
