#pragma once
// What the sound examples share: a WAV file of what the virtual PC sounded,
// and the run of the PC's program.
//
// The file is written beside its name (NAME.part) and moved into place only
// when the run succeeds, so a failed run leaves no file and never replaces
// one that was there.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include <kova/pc.h>

class WavRecording {
 public:
  WavRecording(kova::Pc& pc, std::string path)
      : machine_(pc.machine()), path_(std::move(path)), part_(path_ + ".part") {}
  WavRecording(const WavRecording&) = delete;
  WavRecording& operator=(const WavRecording&) = delete;

  // Creates the file (16-bit mono at the audio bus's rate); false when it
  // cannot be written.
  bool open() { return wav_.open(part_, machine_.audio().host_rate()); }
  // What the PC sounds from now on goes to the file; what it sounded before
  // is dropped.
  void start() {
    machine_.audio().render_until(machine_.now());
    machine_.audio().set_sink(&wav_);
  }
  // The file ends now: the bus renders up to the present (it hands samples
  // over in steps, a little behind), then lets go of the file.
  void stop() {
    machine_.audio().render_until(machine_.now());
    machine_.audio().set_sink(nullptr);
  }
  // Closes the file and moves it into place when `status` is 0; removes it
  // otherwise. Returns the status to exit with.
  int finish(int status) {
    machine_.audio().set_sink(nullptr);
    if (!wav_.close() && status == 0) {
      std::fprintf(stderr, "writing %s failed\n", path_.c_str());
      status = 1;
    }
    std::error_code error;
    if (status == 0) std::filesystem::rename(part_, path_, error);
    if (status == 0 && error) {
      std::fprintf(stderr, "%s: %s\n", path_.c_str(), error.message().c_str());
      status = 1;
    }
    if (status != 0) std::filesystem::remove(part_, error);
    return status;
  }

 private:
  kova::Machine& machine_;
  std::string path_;
  std::string part_;
  kova::WavWriter wav_;
};

// Runs `program` as the PC's DOS program and returns its status; a guest
// that goes wrong stops the PC with a GuestFault, reported here (status 3).
inline int run_on(kova::Pc& pc, const std::function<int()>& program) {
  try {
    return pc.run(program);
  } catch (const kova::GuestFault& fault) {
    std::fprintf(stderr, "the virtual PC stopped: %s\n", fault.what());
    return 3;
  }
}

// Lets `ms` milliseconds of virtual time pass, the interrupts delivered as
// they come due: how the examples wait on the PC.
inline void idle(kova::Pc& pc, int ms) { pc.machine().run_until(pc.machine().now() + kova::ticks_from_ms(ms)); }
