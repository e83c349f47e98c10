#pragma once
// What the targets share: a scratch folder of this process (the DOS folder
// of their PCs, where an input is written when it is read as a file), and a
// virtual PC for one input with the driver started as its program's.
//
// Every run is bounded in virtual time: a PC that passes its time limit
// anyway (the program starved by its interrupts) stops with a guest fault,
// which run_target reports as a finding.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "driver/frame/driver.h"
#include "kvlib/kvlib.h"
#include "pc/pc.h"

namespace kova::fuzz {

// Made on first use, removed with what it holds when the process ends.
const std::filesystem::path& scratch_folder();
// Writes bytes as a file of the scratch folder; returns its path.
std::string write_scratch(const std::string& name, const std::uint8_t* data, std::size_t size);
// A stream that drops what it is given (console output, error messages).
std::ostream& null_stream();

// Virtual time a guest may need beyond its bound before it counts as a
// runaway: one timer interrupt of the densest song the driver can be handed
// (64 KiB of notes due at one tick) takes several seconds.
inline constexpr double kRunawayMarginSeconds = 60.0;

// Inline synthesis (deterministic and cheaper for short runs), no XMS, the
// scratch folder as the DOS folder; no OPL2 where `fm` is false (a target
// that never sounds it need not synthesize its silence).
PcConfig fuzz_config(bool fm = true);

class Guest {
 public:
  // `bound_seconds`: the longest the targets will idle this PC.
  explicit Guest(double bound_seconds, PcConfig config = fuzz_config());
  ~Guest();
  Guest(const Guest&) = delete;
  Guest& operator=(const Guest&) = delete;

  Pc& pc() { return pc_; }
  Machine& m() { return pc_.machine(); }
  driver::Driver& driver() { return kv_linked_driver(); }

  // Copies bytes into guest memory from `at` on, at most `limit` of them,
  // and clears the rest of the `limit` bytes (a kept PC shows an input
  // nothing of the one before); returns `at`.
  FarPtr put(FarPtr at, const std::uint8_t* data, std::size_t size, std::size_t limit = 0xFFF0);
  // Idles the PC with interrupts on for `seconds` of virtual time, or until
  // `done` says so (asked every 10 ms).
  void idle(double seconds, const std::function<bool()>& done = {});

 private:
  Pc pc_;
  rtl::ProgramScope scope_;
};

// A PC kept from one input to the next, as a program keeps its machine and
// its detected card while it plays one file after another: the set-up that
// every input would repeat (the card's detection alone takes some 0.6 s of
// virtual time) is done once per PC. Each input gets the time limit of a
// new PC, counted from when it starts. The PC is renewed after
// `inputs_per_pc` inputs and whenever an input leaves it not at rest, so
// that what inputs leave behind stays bounded; the first input of a process
// always runs on a new PC, so an input replayed alone runs as it would on
// a PC of its own.
class KeptGuest {
 public:
  using Config = PcConfig (*)();
  // Sets a new PC up for the inputs; false: they cannot run on it (no card).
  using Prepare = bool (*)(Guest&);
  KeptGuest(double bound_seconds, Config config, Prepare prepare, int inputs_per_pc);

  // The PC for the next input, or null when its set-up failed.
  Guest* next();
  // The input left the PC not at rest: the next input gets a new one.
  void renew() { guest_.reset(); }

 private:
  double bound_seconds_;
  Config config_;
  Prepare prepare_;
  int inputs_per_pc_;
  int inputs_ = 0;
  bool prepared_ = false;
  std::unique_ptr<Guest> guest_;
};

}  // namespace kova::fuzz
