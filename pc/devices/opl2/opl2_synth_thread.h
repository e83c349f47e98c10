#pragma once
// Runs an Opl2Synth on a thread of its own. The machine raises the horizon
// as virtual time passes (allow) and never waits for a write. When it needs
// what the thread makes (finished bins when the audio bus renders, a drained
// queue when the queue is full or someone inspects the chip) and the thread
// has not made it yet, the machine makes it itself (finish): the thread may
// be asleep, or waiting for a processor on a busy host, and either takes
// longer than the work. The two take turns by a lock held for one piece of
// samples at a time, so the samples are the same whoever made them.
//
// The thread sleeps whenever it has nothing to do, and is woken only once a
// batch of work has piled up behind the horizon: made faster than real time,
// a few milliseconds of sound take the thread microseconds, so waking it at
// every step would cost more than the work.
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
  // threads would only take turns.
  static bool worthwhile();

  // The synthesis may run up to `horizon` (never lowered); wakes a sleeping
  // thread once `batch` of sound or more waits to be made.
  void allow(Ticks horizon, Ticks batch);
  // The same without waking the thread: cheap enough for every register write.
  void allow_lightly(Ticks horizon) {
    if (horizon > horizon_.load(std::memory_order_relaxed)) horizon_.store(horizon, std::memory_order_release);
  }
  // Something besides the horizon may let it go on (bins taken, so room in
  // the ring): wakes the thread if it stopped a batch or more short.
  void nudge() { allow(horizon_.load(std::memory_order_relaxed), batch_); }
  // Runs the synthesis up to `horizon` on the machine's thread until
  // `done()` holds, after the piece the thread may be making.
  template <class Done>
  void finish(Ticks horizon, Done done) {
    if (done()) return;
    allow_lightly(horizon);
    std::lock_guard<std::mutex> turn(work_mutex_);
    while (!done() && synth_.work(horizon)) {
    }
  }

 private:
  void run();
  void wake();  // the thread looks again, sleeping or not

  Opl2Synth& synth_;
  Ticks batch_ = 0;  // the machine's: the last allow's
  alignas(64) std::atomic<Ticks> horizon_;
  std::atomic<std::uint64_t> signals_{0};  // bumped whenever the thread must look again
  std::atomic<bool> stop_{false};
  alignas(64) std::atomic<bool> asleep_{false};
  std::mutex work_mutex_;  // held while either side makes samples
  std::mutex sleep_mutex_;
  std::condition_variable wake_;
  std::thread thread_;  // last: starts once everything above exists
};

}  // namespace kova
