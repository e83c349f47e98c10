#include "pc/devices/opl2/opl2_synth_thread.h"

#if defined(__linux__)
#include <sched.h>
#endif

namespace kova {

bool Opl2SynthThread::worthwhile() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set) >= 2;
#endif
  return std::thread::hardware_concurrency() >= 2;
}

Opl2SynthThread::Opl2SynthThread(Opl2Synth& synth) : synth_(synth), horizon_(Ticks(0)) {
  thread_ = std::thread([this] { run(); });
}

Opl2SynthThread::~Opl2SynthThread() {
  {
    std::lock_guard<std::mutex> lock(sleep_mutex_);
    stop_.store(true);
  }
  wake_.notify_one();
  thread_.join();
}

void Opl2SynthThread::wake() {
  signals_.fetch_add(1);
  if (asleep_.load()) {
    std::lock_guard<std::mutex> lock(sleep_mutex_);
    wake_.notify_one();
  }
}

void Opl2SynthThread::allow(Ticks horizon, Ticks batch) {
  batch_ = batch;
  if (horizon > horizon_.load(std::memory_order_relaxed)) horizon_.store(horizon);
  // The horizon is stored before the thread's sleep is looked at, and the
  // thread says it sleeps before it looks at the horizon: either it sees the
  // new horizon, or this sees it asleep. It may have stopped short of an
  // earlier horizon, too (a light allow, or a full ring).
  if (asleep_.load() && horizon_.load() - synth_.made_until() >= batch) wake();
}

void Opl2SynthThread::run() {
  for (;;) {
    const std::uint64_t seen = signals_.load();
    const Ticks horizon = horizon_.load();
    bool did = false;
    {
      std::lock_guard<std::mutex> turn(work_mutex_);
      did = synth_.work(horizon);
    }
    if (did) continue;
    if (stop_.load()) return;
    std::unique_lock<std::mutex> lock(sleep_mutex_);
    asleep_.store(true);
    wake_.wait(lock, [&] { return signals_.load() != seen || horizon_.load() != horizon || stop_.load(); });
    asleep_.store(false);
  }
}

}  // namespace kova
