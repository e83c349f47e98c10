#include "tools/live_frontend.h"

#include <cstdlib>

#include "pc/audio/audio_bus.h"
#include "pc/host/frame_sink.h"
#include "pc/machine/machine.h"

#if KOVA_HAVE_SDL2
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <fstream>
#include <iostream>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "tools/live_audio.h"
#include "tools/live_keys.h"
#include "tools/live_window.h"
#endif

namespace kova::tools {

bool LiveFrontend::available() {
  if (!built()) return false;
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  return (display && *display) || (wayland && *wayland) || (driver && *driver);
}

#if KOVA_HAVE_SDL2

namespace {
constexpr Ticks kPaceInterval = kTicksPerSecond / 200;  // the machine checks the host every 5 ms of virtual time
// Sound written ahead of the device: enough for the machine's thread to be
// late by most of it without a gap. After a gap (a busy host) it grows, up
// to a limit, for the rest of the run.
constexpr double kAheadSeconds = 0.1, kAheadStepSeconds = 0.025, kMaxAheadSeconds = 0.3;
constexpr double kClockLeadSeconds = 0.03;  // without sound: how far virtual time may run ahead of the host
constexpr double kMaxSleep = 0.02;          // the machine looks for keys 50 times a second at least
constexpr double kCloseGrace = 3.0;         // host seconds a program has to end once its window is closed
constexpr double kFinishMax = 2.0;          // the longest the last sound and frames may take
constexpr std::size_t kQueuedFrames = 24;   // frames waiting for their sound: 0.4 s, more than the most ahead

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// The process's peak resident memory, in KiB (0 where the system does not say).
long peak_memory_kib() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word)
    if (word == "VmHWM:") {
      long kib = 0;
      status >> kib;
      return kib;
    }
  return 0;
}

void sleep_for(double seconds) {
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(std::min(seconds, kMaxSleep)));
}
}  // namespace

// Two threads meet here when there is a window: the machine's (which runs the
// program, feeds the audio ring and the frame queue, and waits in pace() so
// that it stays just ahead of the audio device) and the window's (the
// caller's, which shows each frame when its sound leaves the device and
// turns the person's keys into codes for the keyboard). Neither waits for
// the other, so a window busy with its display never starves the sound.
// Without a window, the machine's thread does all of it.
struct LiveFrontend::Impl : FrameSink, AudioSink {
  Machine* machine = nullptr;
  LiveWindow window;
  LiveAudio audio;
  std::unique_ptr<LiveKeys> keys;
  bool have_window = false, have_audio = false;
  std::string audio_error;
  int slot = -1;
  std::int64_t first_sample = 0;  // the bus's sample that is the device's first
  std::int64_t ahead_samples = 0;
  std::uint64_t underruns_seen = 0;
  Ticks start_virtual = 0;
  double start_host = 0, start_cpu = 0;
  bool enter_swallowed = false;  // Alt+Enter's Enter, whose release the program must not see either

  // The person closed the window: set by the window's thread, read by both.
  std::atomic<bool> closing{false};
  std::atomic<double> close_deadline{0};

  // From the window's thread to the machine's: key codes, one batch per host key.
  std::mutex keys_mutex;
  std::vector<std::vector<std::uint8_t>> key_batches;
  std::vector<std::uint8_t> batch;  // being made (window's thread)

  // From the machine's thread to the window's: frames waiting for the moment
  // their sound leaves the device.
  std::mutex frames_mutex;
  std::array<StoredFrame, kQueuedFrames> queue;
  std::array<std::int64_t, kQueuedFrames> queue_sample{};
  std::size_t head = 0, queued = 0;
  StoredFrame showing;  // the window's copy of the frame it shows next
  double last_shown = -1e9;
  std::uint64_t frames_shown = 0, frames_drawn = 0, frames_dropped = 0;

  // The timing log: shown frames wait for the device block that held their sound.
  std::FILE* log = nullptr;
  std::mutex log_mutex;
  struct Shown {
    std::uint64_t number;
    Ticks when;
    std::int64_t sample;
    double at;
  };
  std::deque<Shown> awaiting;
  std::deque<LiveAudio::Block> history;
  std::vector<LiveAudio::Block> blocks;
  std::vector<double> lead_ms;  // sound time minus picture time, per frame

  // --- sinks (machine's thread) ---
  bool wants(std::uint64_t) override { return have_window && !closing; }
  void frame(const VideoFrame& f) override {
    std::lock_guard<std::mutex> lock(frames_mutex);
    if (queued == kQueuedFrames) {  // the oldest waited too long: a newer one is shown instead
      head = (head + 1) % kQueuedFrames;
      --queued;
      ++frames_dropped;
    }
    std::size_t at = (head + queued) % kQueuedFrames;
    queue[at].assign(f);
    queue_sample[at] = machine->audio().sample_at(f.when) - first_sample;
    ++queued;
  }
  void write(const std::int16_t* samples, std::size_t count) override {
    if (have_audio) audio.write(samples, count);
  }

  // --- time ---
  // When the frame whose sound is stream sample `sample` (at virtual `when`) is due.
  double due(std::int64_t sample, Ticks when) const {
    if (have_audio && !closing) return audio.leaves_at(sample);
    return start_host + seconds_from_ticks(when - start_virtual);
  }
  double min_interval() const { return 0.9 / window.refresh_hz(); }  // the display's pace

  // Host seconds the machine should wait before running on from `when`.
  double wait_before_running(Ticks when) {
    if (closing) return 0;  // it runs to its end as fast as it can
    if (have_audio) {
      if (audio.underruns() != underruns_seen) {  // the device went short: keep more ahead
        underruns_seen = audio.underruns();
        const auto most = std::int64_t(kMaxAheadSeconds * audio.rate());
        ahead_samples = std::min(most, ahead_samples + std::int64_t(kAheadStepSeconds * audio.rate()));
      }
      std::int64_t ahead = audio.queued();
      if (!audio.started()) {
        if (ahead < ahead_samples) return 0;
        audio.start();
      }
      return double(ahead - ahead_samples) / audio.rate();
    }
    return seconds_from_ticks(when - start_virtual) - (host_seconds() - start_host) - kClockLeadSeconds;
  }

  static void on_pace(void* self, Ticks when) { static_cast<Impl*>(self)->pace(when); }

  // The machine's thread, every kPaceInterval of virtual time.
  void pace(Ticks when) {
    take_keys();
    if (closing && host_seconds() > close_deadline)
      throw GuestFault("the program did not end within 3 s of its window being closed");
    for (double wait; (wait = wait_before_running(when)) > 0;) {
      if (have_audio && audio.started())
        audio.wait_below(ahead_samples, kMaxSleep);  // the device wakes it when it has taken enough
      else sleep_for(wait);
      take_keys();
    }
    if (!have_window) note_blocks();
    machine->scheduler().schedule(slot, when + kPaceInterval);
  }

  void take_keys() {
    std::vector<std::vector<std::uint8_t>> taken;
    {
      std::lock_guard<std::mutex> lock(keys_mutex);
      if (key_batches.empty()) return;
      taken.swap(key_batches);
    }
    for (const auto& codes : taken) {
      for (std::uint8_t code : codes) machine->keyboard().send_now(code);
      if (log && !codes.empty() && codes.back() < 0x80) {  // a key pressed
        std::lock_guard<std::mutex> lock(log_mutex);
        std::fprintf(log, "key %.3f", 1000 * seconds_from_ticks(machine->now()));
        for (std::uint8_t code : codes) std::fprintf(log, " %02X", code);
        std::fprintf(log, "\n");
      }
    }
  }

  // --- the window's thread ---
  // Serves the window until the program ends: frames at their time, events as they come.
  void serve(const std::atomic<bool>& done) {
    while (!done) {
      double now = host_seconds();
      show_due(now);
      note_blocks();
      double wake = std::min(next_wake(), now + kMaxSleep);
      SDL_Event e;
      if (SDL_WaitEventTimeout(&e, std::max(1, int(std::ceil((wake - host_seconds()) * 1000))))) {
        handle(e);
        while (SDL_PollEvent(&e)) handle(e);
      }
    }
  }

  double next_wake() {
    std::lock_guard<std::mutex> lock(frames_mutex);
    if (!queued) return std::numeric_limits<double>::infinity();
    return std::max(due(queue_sample[head], queue[head].when), last_shown + min_interval());
  }

  // Shows the newest frame whose moment has come; older ones due with it are passed over.
  void show_due(double now) {
    if (now < last_shown + min_interval()) return;
    {
      std::lock_guard<std::mutex> lock(frames_mutex);
      std::size_t n = 0;
      while (n < queued) {
        std::size_t at = (head + n) % kQueuedFrames;
        if (due(queue_sample[at], queue[at].when) > now) break;
        ++n;
      }
      if (!n) return;
      std::size_t at = (head + n - 1) % kQueuedFrames;
      std::swap(showing, queue[at]);
      frames_dropped += n - 1;
      head = (head + n) % kQueuedFrames;
      queued -= n;
      if (log) note_shown(showing, queue_sample[at], now);
    }
    if (window.show(showing)) ++frames_drawn;
    last_shown = now;
    ++frames_shown;
  }

  void handle(const SDL_Event& e) {
    if (e.type == SDL_QUIT) {
      close_window();
    } else if (e.type == SDL_WINDOWEVENT) {
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) close_window();
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_EXPOSED ||
          e.window.event == SDL_WINDOWEVENT_RESTORED)
        if (!closing) window.redraw();
    } else if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
      key(e.key);
    }
  }

  void key(const SDL_KeyboardEvent& k) {
    if (closing) return;
    const bool down = k.type == SDL_KEYDOWN;
    if (k.keysym.scancode == SDL_SCANCODE_RETURN) {
      if (down && (k.keysym.mod & KMOD_ALT)) {  // Alt+Enter is the window's, not the program's
        if (!k.repeat) window.toggle_full_screen();
        enter_swallowed = true;
        return;
      }
      if (!down && enter_swallowed) {
        enter_swallowed = false;
        return;
      }
    }
    send_key(k.keysym.scancode, down, k.repeat != 0, k.keysym.mod);
  }

  void send_key(SDL_Scancode scancode, bool down, bool repeat, std::uint16_t mod) {
    batch.clear();
    keys->key(scancode, down, repeat, mod);
    if (batch.empty()) return;
    std::lock_guard<std::mutex> lock(keys_mutex);
    key_batches.push_back(batch);
  }

  // The window's close button (or Ctrl+C in the terminal): the program gets
  // Escape, the window goes and the sound stops; the program then runs to
  // its own end unpaced.
  void close_window() {
    if (closing) return;
    send_key(SDL_SCANCODE_ESCAPE, true, false, 0);
    send_key(SDL_SCANCODE_ESCAPE, false, false, 0);
    close_deadline = host_seconds() + kCloseGrace;
    closing = true;
    window.hide();
    audio.mute();
  }

  // --- the timing log ---
  void note_shown(const StoredFrame& f, std::int64_t sample, double at) {
    std::lock_guard<std::mutex> lock(log_mutex);
    if (!have_audio) {
      std::fprintf(log, "frame %llu %.3f %.3f\n", static_cast<unsigned long long>(f.number),
                   1000 * seconds_from_ticks(f.when), 1000 * (at - start_host));
      return;
    }
    awaiting.push_back({f.number, f.when, sample, at});
  }

  // Device blocks since the last look: the sound times of shown frames.
  void note_blocks() {
    if (!log || !have_audio) return;
    std::lock_guard<std::mutex> lock(log_mutex);
    blocks.clear();
    audio.take_blocks(blocks);
    for (const LiveAudio::Block& b : blocks) history.push_back(b);
    while (history.size() > 512) history.pop_front();
    while (!awaiting.empty() && !history.empty()) {
      const Shown& s = awaiting.front();
      if (s.sample >= history.back().first + history.back().count) break;  // its block is still to come
      auto held = std::find_if(history.begin(), history.end(), [&](const LiveAudio::Block& b) {
        return s.sample >= b.first && s.sample < b.first + b.count;
      });
      if (held != history.end()) {
        double sound = audio.left_at(*held, s.sample);
        lead_ms.push_back(1000 * (sound - s.at));
        std::fprintf(log, "frame %llu %.3f %.3f %.3f %+.3f\n", static_cast<unsigned long long>(s.number),
                     1000 * seconds_from_ticks(s.when), 1000 * (s.at - start_host), 1000 * (sound - start_host),
                     lead_ms.back());
      }
      awaiting.pop_front();
    }
  }

  void write_summary() {
    note_blocks();
    double wall = host_seconds() - start_host;
    char line[512];
    int n = std::snprintf(
        line, sizeof line,
        "live: %.1f s, %llu frames shown (%llu drawn, %llu passed over), %.1f %% of one core, "
        "peak memory %.1f MiB, %llu audio underruns (%llu samples)",
        wall, static_cast<unsigned long long>(frames_shown), static_cast<unsigned long long>(frames_drawn),
        static_cast<unsigned long long>(frames_dropped), wall > 0 ? 100 * (cpu_seconds() - start_cpu) / wall : 0.0,
        peak_memory_kib() / 1024.0, static_cast<unsigned long long>(audio.underruns()),
        static_cast<unsigned long long>(audio.missing_samples()));
    std::string summary(line, std::size_t(std::max(n, 0)));
    if (!lead_ms.empty()) {
      std::vector<double> abs_ms;
      for (double v : lead_ms) abs_ms.push_back(std::fabs(v));
      std::sort(abs_ms.begin(), abs_ms.end());
      std::snprintf(line, sizeof line, "; picture to sound: median %.1f ms, largest %.1f ms over %zu frames",
                    abs_ms[abs_ms.size() / 2], abs_ms.back(), abs_ms.size());
      summary += line;
    }
    std::fprintf(log, "summary %s\n", summary.c_str());
    std::cerr << "kova " << summary << "\n";
  }

  // --- the end (the caller's thread, the program over) ---
  void finish() {
    if (closing || !machine) return;
    audio.set_draining();
    if (have_audio && !audio.started()) audio.start();  // a program shorter than the device's lead
    const double end_by = host_seconds() + kFinishMax;
    double emptied = -1;
    for (;;) {
      double now = host_seconds();
      if (have_window) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) handle(e);
        show_due(now);
      }
      note_blocks();
      if (closing || now > end_by) break;
      bool sound_done = !have_audio;
      if (have_audio && audio.queued() == 0) {
        if (emptied < 0) emptied = now;
        // The last block is still in the device for about a block's time.
        sound_done = now >= emptied + audio.device_latency() + 512.0 / audio.rate();
      }
      bool frames_done;
      {
        std::lock_guard<std::mutex> lock(frames_mutex);
        frames_done = queued == 0;
      }
      if (frames_done && sound_done) break;
      sleep_for(std::min(next_wake() - now, 0.005));
    }
  }

  void close() {
    if (!machine) return;
    if (slot >= 0) machine->scheduler().cancel(slot);
    slot = -1;
    if (log) {
      write_summary();
      std::fclose(log);
      log = nullptr;
    }
    audio.close();
    window.close();
    machine->keyboard().set_live(false);
    machine = nullptr;
    SDL_Quit();
  }
};

bool LiveFrontend::built() { return true; }

LiveFrontend::LiveFrontend() : impl_(std::make_unique<Impl>()) {}
LiveFrontend::~LiveFrontend() { close(); }

bool LiveFrontend::open(Machine& machine, const LiveOptions& options, std::string& error) {
  Impl& s = *impl_;
  s.machine = &machine;
  // With a window, Ctrl+C in the terminal closes it (SDL turns the signal
  // into a quit event); sound only, no one would see that event, so Ctrl+C
  // keeps its usual meaning and stops the process.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, options.window ? "0" : "1");
  if (options.window) {
    if (!s.window.open(options.title, error)) {
      close();
      return false;
    }
    s.have_window = true;
    s.keys = std::make_unique<LiveKeys>([&s](std::uint8_t code) { s.batch.push_back(code); });
    machine.keyboard().set_live(true);  // a program waiting for a key waits for the person
  }
  std::string audio_error;
  s.have_audio = s.audio.open(machine.audio().host_rate(), audio_error);
  if (!s.have_audio) {
    if (!options.window) {
      error = audio_error;
      close();
      return false;
    }
    s.audio_error = audio_error.empty() ? "no audio device" : audio_error;
  }
  if (!options.log_path.empty()) {
    s.log = std::fopen(options.log_path.c_str(), "w");
    if (!s.log) {
      error = "cannot write the timing log '" + options.log_path + "'";
      close();
      return false;
    }
    std::fprintf(
        s.log,
        "# kova live timing log, times in ms from the start (virtual time for the PC)\n"
        "# frame NUMBER VIRTUAL SHOWN SOUND LEAD: the frame's vertical retrace, when the window showed it,\n"
        "#   when its sound left the audio device, and SOUND - SHOWN\n"
        "# key VIRTUAL CODES: a key pressed, and the codes the keyboard sent for it\n");
    s.audio.record_blocks(true);
  }
  machine.set_time_limit(Scheduler::kNever);  // a person decides when a live run ends
  s.ahead_samples = std::int64_t(kAheadSeconds * machine.audio().host_rate());
  s.first_sample = machine.audio().samples_emitted();
  s.start_virtual = machine.now();
  s.start_host = host_seconds();
  s.start_cpu = cpu_seconds();
  s.slot = machine.scheduler().add(&Impl::on_pace, &s);
  machine.scheduler().schedule(s.slot, machine.now() + kPaceInterval);
  return true;
}

int LiveFrontend::run(const std::function<int()>& program) {
  Impl& s = *impl_;
  if (!s.have_window) return program();
  std::atomic<bool> done{false};
  int status = 0;
  std::exception_ptr failure;
  std::thread machine_thread([&] {
    try {
      status = program();
    } catch (...) {
      failure = std::current_exception();
    }
    done = true;
  });
  s.serve(done);
  machine_thread.join();
  if (failure) std::rethrow_exception(failure);
  return status;
}

const std::string& LiveFrontend::audio_error() const { return impl_->audio_error; }
FrameSink* LiveFrontend::frame_sink() { return impl_.get(); }
AudioSink* LiveFrontend::audio_sink() { return impl_.get(); }
bool LiveFrontend::has_audio() const { return impl_->have_audio; }
bool LiveFrontend::window_closed() const { return impl_->closing; }

void LiveFrontend::finish() {
  impl_->finish();
  close();
}

void LiveFrontend::close() {
  if (impl_) impl_->close();
}

#else  // no SDL2 in this build

struct LiveFrontend::Impl {
  std::string audio_error;
};
bool LiveFrontend::built() { return false; }
LiveFrontend::LiveFrontend() : impl_(std::make_unique<Impl>()) {}
LiveFrontend::~LiveFrontend() = default;
bool LiveFrontend::open(Machine&, const LiveOptions&, std::string& error) {
  error = "this build of kova has no live front end (SDL2 was not found when it was configured)";
  return false;
}
const std::string& LiveFrontend::audio_error() const { return impl_->audio_error; }
int LiveFrontend::run(const std::function<int()>& program) { return program(); }
FrameSink* LiveFrontend::frame_sink() { return nullptr; }
AudioSink* LiveFrontend::audio_sink() { return nullptr; }
bool LiveFrontend::has_audio() const { return false; }
void LiveFrontend::finish() {}
void LiveFrontend::close() {}
bool LiveFrontend::window_closed() const { return false; }

#endif

}  // namespace kova::tools
