#pragma once
// The host's audio device for the live front end: 16-bit mono at the audio
// bus's rate, fed from a ring the machine's thread writes and the device's
// callback reads, with no lock between them. The device's blocks are the live
// run's clock: each callback records when it took which samples, from which
// the front end knows when a sample leaves the device (and so when to show
// the frame of the same virtual time) and how far ahead the machine is.
#if KOVA_HAVE_SDL2
#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace kova::tools {

// Seconds on the host's steady clock.
double host_seconds();

class LiveAudio {
 public:
  // One block the device took: `count` samples of the stream from `first`
  // (the rest of the block, if any, was silence), at host time `host`.
  struct Block {
    double host = 0;
    std::int64_t first = 0;
    int count = 0;
  };

  LiveAudio() = default;
  ~LiveAudio() { close(); }
  LiveAudio(const LiveAudio&) = delete;
  LiveAudio& operator=(const LiveAudio&) = delete;

  // Opens the default device, paused; false with the reason.
  bool open(int rate, std::string& error);
  bool is_open() const { return device_ != 0; }
  void close();

  // The stream, in order. Waits while the ring is full; dropped once muted.
  void write(const std::int16_t* samples, std::size_t count);
  // Samples written that the device has not taken yet.
  std::int64_t queued() const { return written_.load() - taken_.load(); }
  // Sleeps until fewer than `samples` are queued (the device woke it), at
  // most `seconds`.
  void wait_below(std::int64_t samples, double seconds);
  // Starts the device, once the first samples are in.
  void start();
  bool started() const { return started_; }
  // Stops the sound at once; what is still written is dropped.
  void mute();
  // From now on a device short of samples is the stream's end, not an underrun.
  void set_draining() { draining_ = true; }

  // When sample `n` of the stream leaves the device (host seconds), from the
  // device's latest block; a time in the past for one already gone.
  double leaves_at(std::int64_t n) const;
  // When sample `n` left, given the block that held it.
  double left_at(const Block& block, std::int64_t n) const;
  // The blocks taken since the last call (only while `record_blocks` is on).
  void record_blocks(bool on) { recording_ = on; }
  void take_blocks(std::vector<Block>& out);

  int rate() const { return rate_; }
  // Blocks that found the stream short while it ran, and the samples missing.
  std::uint64_t underruns() const { return underruns_.load(); }
  std::uint64_t missing_samples() const { return missing_.load(); }
  // How long a sample waits in the device after its block is taken.
  double device_latency() const { return latency_; }

 private:
  static void callback(void* self, Uint8* stream, int bytes);
  void fill(std::int16_t* out, int count);

  static constexpr std::size_t kRingSize = 1 << 16;  // samples: about 1.5 s at 44.1 kHz
  static constexpr std::size_t kBlockLog = 1 << 10;

  SDL_AudioDeviceID device_ = 0;
  int rate_ = 0;
  int block_samples_ = 0;
  bool blocks_written_whole_ = false;  // the disk driver: a block leaves as it is taken
  double latency_ = 0;
  std::atomic<bool> started_{false};  // set by the writer, read by the window's thread too
  std::atomic<double> started_at_{0};
  std::atomic<bool> muted_{false};
  std::atomic<bool> draining_{false};
  std::atomic<bool> recording_{false};

  std::vector<std::int16_t> ring_ = std::vector<std::int16_t>(kRingSize);
  std::atomic<std::int64_t> written_{0};
  std::atomic<std::int64_t> taken_{0};
  std::atomic<std::uint64_t> underruns_{0};
  std::atomic<std::uint64_t> missing_{0};

  std::mutex wake_mutex_;  // the writer asleep in wait_below, woken by the device
  std::condition_variable wake_;
  std::atomic<std::int64_t> wake_below_{-1};  // -1: nobody waits

  mutable std::mutex last_mutex_;  // the latest block, read by the machine's thread
  Block last_;
  bool have_last_ = false;
  std::vector<Block> block_log_ = std::vector<Block>(kBlockLog);
  std::atomic<std::uint64_t> log_head_{0}, log_tail_{0};
};

}  // namespace kova::tools
#endif
