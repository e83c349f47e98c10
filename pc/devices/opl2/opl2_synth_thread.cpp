#include "pc/devices/opl2/opl2_synth_thread.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#if defined(__linux__)
#include <sched.h>
#endif

namespace kova {

namespace {
// The thread spins a short while before it sleeps: while the machine runs
// faster than real time the next horizon is rarely more than microseconds away.
constexpr int kWorkerSpins = 4000;
}  // namespace

bool Opl2SynthThread::worthwhile() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set) >= 2;
#endif
  return std::thread::hardware_concurrency() >= 2;
}

void Opl2SynthThread::relax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#endif
}

Opl2SynthThread::Opl2SynthThread(Opl2Synth& synth) : synth_(synth), horizon_(Ticks(0)) {
  thread_ = std::thread([this] { run(); });
}

Opl2SynthThread::~Opl2SynthThread() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_.store(true);
  }
  worker_wake_.notify_one();
  thread_.join();
}

void Opl2SynthThread::signal() {
  signals_.fetch_add(1);
  if (worker_asleep_.load()) {
    std::lock_guard<std::mutex> lock(mutex_);
    worker_wake_.notify_one();
  }
}

void Opl2SynthThread::allow(Ticks horizon) {
  if (horizon > horizon_.load(std::memory_order_relaxed)) horizon_.store(horizon);
  // Even if the horizon is where it was: a light allow may have raised it
  // while the thread fell asleep.
  signal();
}

void Opl2SynthThread::nudge() { signal(); }

void Opl2SynthThread::run() {
  for (;;) {
    std::uint64_t seen = signals_.load();
    Ticks horizon = horizon_.load();
    if (synth_.work(horizon)) {
      std::atomic_thread_fence(std::memory_order_seq_cst);  // the work is seen, or the sleeper is
      if (owner_asleep_.load()) {
        std::lock_guard<std::mutex> lock(mutex_);
        owner_wake_.notify_one();
      }
      continue;
    }
    if (stop_.load()) return;
    bool woken = false;
    for (int i = 0; i < kWorkerSpins && !woken; ++i) {
      relax();
      woken = signals_.load(std::memory_order_relaxed) != seen ||
              horizon_.load(std::memory_order_relaxed) != horizon || stop_.load(std::memory_order_relaxed);
    }
    if (woken) continue;
    std::unique_lock<std::mutex> lock(mutex_);
    worker_asleep_.store(true);
    worker_wake_.wait(lock, [&] { return signals_.load() != seen || horizon_.load() != horizon || stop_.load(); });
    worker_asleep_.store(false);
  }
}

}  // namespace kova
