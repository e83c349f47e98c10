#pragma once
// Runs an Opl2Synth on a thread of its own. The machine raises the horizon
// as virtual time passes (allow) and never waits for a write; it waits only
// when it needs what the thread makes: finished bins when the audio bus
// renders, a drained queue when the queue is full or someone inspects the chip.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "pc/devices/opl2/opl2_synth.h"
#include "pc/machine/clock.h"

namespace kova {

class Opl2SynthThread {
 public:
  explicit Opl2SynthThread(Opl2Synth& synth);
  ~Opl2SynthThread();  // stops and joins the thread
  Opl2SynthThread(const Opl2SynthThread&) = delete;
  Opl2SynthThread& operator=(const Opl2SynthThread&) = delete;

  // Whether this process may run on two processors or more: on one, the two
  // threads would only take turns (and spin while waiting for each other).
  static bool worthwhile();

  // The synthesis may run up to `horizon` (never lowered).
  void allow(Ticks horizon);
  // The same without waking a sleeping thread (the next allow will, and
  // every wait is preceded by one): cheap enough for every register write.
  void allow_lightly(Ticks horizon) {
    if (horizon > horizon_.load(std::memory_order_relaxed)) horizon_.store(horizon, std::memory_order_release);
  }
  // Something besides the horizon may let it go on (bins taken).
  void nudge();
  // Waits until `ready()` holds; it must become true through the thread's work.
  template <class Ready>
  void wait(Ready ready) {
    if (ready()) return;
    if (spin(ready)) return;
    std::unique_lock<std::mutex> lock(mutex_);
    owner_asleep_.store(true);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    owner_wake_.wait(lock, ready);
    owner_asleep_.store(false);
  }

 private:
  template <class Ready>
  bool spin(Ready& ready) {
    for (int i = 0; i < kOwnerSpins; ++i) {
      relax();
      if (ready()) return true;
    }
    return false;
  }
  static constexpr int kOwnerSpins = 20000;
  static void relax();
  void run();
  void signal();

  Opl2Synth& synth_;
  alignas(64) std::atomic<Ticks> horizon_;
  std::atomic<std::uint64_t> signals_{0};  // bumped whenever the thread may have work
  std::atomic<bool> stop_{false};
  alignas(64) std::atomic<bool> worker_asleep_{false};
  std::atomic<bool> owner_asleep_{false};
  std::mutex mutex_;
  std::condition_variable worker_wake_, owner_wake_;
  std::thread thread_;  // last: starts once everything above exists
};

}  // namespace kova
