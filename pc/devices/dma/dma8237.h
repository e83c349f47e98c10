#pragma once
// The 8237A DMA controller of the PC: four 8-bit channels at ports
// 0x00-0x0F and their page registers.
//
//   0x00 + 2n  channel n address (write: base and current; read: current),
//              low byte then high byte through the byte flip-flop
//   0x01 + 2n  channel n count, the same way; a count c moves c + 1 bytes
//   0x08       read: status (bits 0-3 terminal count reached, cleared by the
//              read); write: command register (accepted, no effect here)
//   0x09       request register (software DREQ; no effect here)
//   0x0A       single mask: bits 1-0 channel, bit 2 set = masked
//   0x0B       mode: bits 1-0 channel; bits 3-2 transfer (00 verify,
//              01 write = device to memory, 10 read = memory to device);
//              bit 4 auto-initialise; bit 5 address decrement; bits 7-6
//              00 demand, 01 single, 10 block, 11 cascade
//   0x0C       clear the byte flip-flop (the next byte is the low byte)
//   0x0D       master clear: every channel masked, flip-flop cleared
//   0x0E       clear every mask bit; 0x0F writes all four mask bits
//   0x87, 0x83, 0x81, 0x82  page registers of channels 0, 1, 2, 3: address
//              bits 16-19 (the address counter wraps inside its 64 KiB page)
//
// At terminal count (the count passing from 0 to 0xFFFF) a channel in
// auto-initialise mode reloads its current address and count from the base
// registers and goes on; otherwise it masks itself.
//
// Time: no scheduler event per byte. A device that requests DMA on a channel
// registers as its requester and moves its bytes with `transfer` at the
// virtual times they are due, catching up lazily. Before every CPU access
// to the controller's ports (and once more after a write, so that a device
// held back by a mask resumes at that exact moment) the controller asks each
// requester to catch up to now: the address the CPU reads is exact to the byte.
//
// Refill tracking: one channel's cycle buffer can be watched for producers
// that fall behind. Each byte of the buffer carries a "refreshed" mark, set
// when the CPU writes it (through the memory write watch) and cleared when the
// channel reads it; a byte read without its mark is a stale read: a byte the
// device played again, one lap later, without any producer having refreshed
// it. The marks start set, so a buffer filled before the transfer began counts
// as fresh.
#include <cstdint>
#include <vector>

#include "pc/machine/clock.h"

namespace kova {

class IoBus;
class Memory;
class Scheduler;

class Dma8237 {
 public:
  using CatchUp = void (*)(void* context, Ticks until);

  struct Channel {
    std::uint16_t base_address = 0;
    std::uint16_t base_count = 0;
    std::uint16_t current_address = 0;
    std::uint16_t current_count = 0;
    std::uint8_t mode = 0;
    std::uint8_t page = 0;
    bool masked = true;

    int transfer_type() const { return (mode >> 2) & 3; }  // 0 verify, 1 write, 2 read
    bool auto_initialise() const { return (mode & 0x10) != 0; }
    bool decrement() const { return (mode & 0x20) != 0; }
  };

  Dma8237(Scheduler& scheduler, Memory& memory);
  Dma8237(const Dma8237&) = delete;
  Dma8237& operator=(const Dma8237&) = delete;
  ~Dma8237();
  void attach(IoBus& bus);

  // The device that requests DMA on `channel` (one per channel).
  void set_requester(int channel, CatchUp catch_up, void* context);

  // --- the device side ---
  // True when the channel would answer a request now (unmasked).
  bool ready(int channel) const { return !ch_[channel].masked; }
  // Moves up to `n` bytes as the channel's mode says: a read transfer fills
  // data[] from memory, a write transfer stores data[] into memory, verify
  // touches nothing. Stops early when the channel is (or becomes) masked;
  // returns the number of bytes moved.
  int transfer(int channel, std::uint8_t* data, int n);

  // --- refill tracking ---
  // Watches the cycle buffer of `channel` (its base address, page and count
  // as they stand each time it is unmasked); -1 stops watching.
  void track_refills(int channel);
  // Bytes the watched channel read that no CPU write had refreshed since the
  // channel last read them.
  std::uint64_t stale_reads() const { return stale_reads_; }

  // --- ports ---
  std::uint8_t read(std::uint16_t port);
  void write(std::uint16_t port, std::uint8_t value);

  const Channel& channel(int n) const { return ch_[n]; }
  std::uint8_t status() const { return status_; }

 private:
  struct Requester {
    CatchUp catch_up = nullptr;
    void* context = nullptr;
  };
  void catch_up_requesters();
  void set_mask(int channel, bool masked);
  void update_watch();
  static void on_cpu_write(void* self, std::uint32_t linear, std::size_t n);
  void mark_refreshed(std::uint32_t linear, std::size_t n);
  // Offset of `address` in the watched buffer, or -1 when outside it.
  long watched_offset(std::uint16_t address) const;
  void terminal_count(int channel);

  Scheduler& scheduler_;
  Memory& memory_;
  Channel ch_[4];
  Requester requester_[4];
  bool flip_flop_high_ = false;
  std::uint8_t status_ = 0;

  int tracked_ = -1;
  std::uint8_t watch_page_ = 0;
  std::uint16_t watch_base_ = 0;
  std::uint32_t watch_length_ = 0;  // bytes of the buffer; 0 = none watched
  bool watch_decrement_ = false;
  std::vector<std::uint8_t> refreshed_;
  std::uint64_t stale_reads_ = 0;
};

// One channel of the controller, as the device wired to it sees it: a card
// is handed the channel its jumper selects, and nothing else of the 8237.
class DmaChannel {
 public:
  // Throws std::invalid_argument for a channel other than 0 to 3.
  DmaChannel(Dma8237& dma, int channel);
  int number() const { return channel_; }
  void set_requester(Dma8237::CatchUp catch_up, void* context) { dma_->set_requester(channel_, catch_up, context); }
  bool ready() const { return dma_->ready(channel_); }
  int transfer(std::uint8_t* data, int n) { return dma_->transfer(channel_, data, n); }
  void track_refills() { dma_->track_refills(channel_); }
  std::uint64_t stale_reads() const { return dma_->stale_reads(); }

 private:
  Dma8237* dma_;
  int channel_;
};

}  // namespace kova
