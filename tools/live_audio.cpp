#include "tools/live_audio.h"

#if KOVA_HAVE_SDL2
#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>

namespace kova::tools {

namespace {
// Samples per device block: about 12 ms at 44.1 kHz, the granularity of the
// device's clock and of what the machine must keep ahead of it.
constexpr int kBlockSamples = 512;
}  // namespace

double host_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool LiveAudio::open(int rate, std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return false;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kBlockSamples;
  want.callback = &LiveAudio::callback;
  want.userdata = this;
  // No changes allowed: SDL converts to what the device takes, so the stream
  // (and what the disk driver writes) is the bus's own samples.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!device_) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  rate_ = have.freq;
  block_samples_ = have.samples;
  const char* driver = SDL_GetCurrentAudioDriver();
  blocks_written_whole_ = driver && std::strcmp(driver, "disk") == 0;
  // Elsewhere a block plays after the one before it: about one block's wait.
  latency_ = blocks_written_whole_ ? 0.0 : double(block_samples_) / rate_;
  return true;
}

void LiveAudio::close() {
  if (!device_) return;
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void LiveAudio::write(const std::int16_t* samples, std::size_t count) {
  while (count > 0 && !muted_) {
    std::int64_t w = written_.load(std::memory_order_relaxed);
    std::size_t space = kRingSize - std::size_t(w - taken_.load(std::memory_order_acquire));
    if (space == 0) {
      if (!started_) start();  // a ring full before the start: enough to begin with
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    std::size_t n = std::min(count, space);
    std::size_t at = std::size_t(w) % kRingSize;
    std::size_t first = std::min(n, kRingSize - at);
    std::copy_n(samples, first, ring_.data() + at);
    std::copy_n(samples + first, n - first, ring_.data());
    written_.store(w + std::int64_t(n), std::memory_order_release);
    samples += n;
    count -= n;
  }
}

void LiveAudio::start() {
  if (started_ || !device_) return;
  started_at_ = host_seconds();
  started_ = true;
  SDL_PauseAudioDevice(device_, 0);
}

void LiveAudio::wait_below(std::int64_t samples, double seconds) {
  std::unique_lock<std::mutex> lock(wake_mutex_);
  wake_below_.store(samples);
  wake_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return queued() < samples || muted_; });
  wake_below_.store(-1);
}

void LiveAudio::mute() {
  muted_ = true;
  if (device_) SDL_PauseAudioDevice(device_, 1);
}

void LiveAudio::callback(void* self, Uint8* stream, int bytes) {
  static_cast<LiveAudio*>(self)->fill(reinterpret_cast<std::int16_t*>(stream), bytes / int(sizeof(std::int16_t)));
}

void LiveAudio::fill(std::int16_t* out, int count) {
  std::int64_t t = taken_.load(std::memory_order_relaxed);
  std::int64_t available = written_.load(std::memory_order_acquire) - t;
  int n = int(std::min<std::int64_t>(count, available));
  std::size_t at = std::size_t(t) % kRingSize;
  std::size_t first = std::min(std::size_t(n), kRingSize - at);
  std::copy_n(ring_.data() + at, first, out);
  std::copy_n(ring_.data(), std::size_t(n) - first, out + first);
  std::fill(out + n, out + count, std::int16_t(0));
  if (n < count && !draining_) {
    underruns_.fetch_add(1);
    missing_.fetch_add(std::uint64_t(count - n));
  }
  taken_.store(t + n);
  std::int64_t below = wake_below_.load();
  if (below >= 0 && queued() < below) {
    std::lock_guard<std::mutex> lock(wake_mutex_);
    wake_.notify_one();
  }

  Block block{host_seconds(), t, n};
  {
    std::lock_guard<std::mutex> lock(last_mutex_);
    last_ = block;
    have_last_ = true;
  }
  if (recording_) {
    std::uint64_t head = log_head_.load(std::memory_order_relaxed);
    if (head - log_tail_.load(std::memory_order_acquire) < kBlockLog) {
      block_log_[head % kBlockLog] = block;
      log_head_.store(head + 1, std::memory_order_release);
    }
  }
}

void LiveAudio::take_blocks(std::vector<Block>& out) {
  std::uint64_t tail = log_tail_.load(std::memory_order_relaxed);
  std::uint64_t head = log_head_.load(std::memory_order_acquire);
  for (; tail < head; ++tail) out.push_back(block_log_[tail % kBlockLog]);
  log_tail_.store(tail, std::memory_order_release);
}

double LiveAudio::left_at(const Block& block, std::int64_t n) const {
  return blocks_written_whole_ ? block.host : block.host + latency_ + double(n - block.first) / rate_;
}

double LiveAudio::leaves_at(std::int64_t n) const {
  if (!started_) return std::numeric_limits<double>::infinity();
  Block b;
  bool have;
  {
    std::lock_guard<std::mutex> lock(last_mutex_);
    b = last_;
    have = have_last_;
  }
  const double period = double(block_samples_) / rate_;
  if (!have) b = Block{started_at_ - period, 0, 0};  // the first block comes as the device starts
  if (!blocks_written_whole_) return left_at(b, n);
  // Whole blocks, one a period after the other.
  std::int64_t end = b.first + b.count;
  if (n < end) return b.host;
  const std::int64_t whole_blocks = (n - end) / block_samples_ + 1;
  return b.host + double(whole_blocks) * period;
}

}  // namespace kova::tools
#endif
