#pragma once
// Running the demonstration on a virtual PC: live in a window, or headless
// into a folder (demo.wav, frame-NNNNN.png, contact.png).
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "pc/pc.h"

namespace kova::tools {

struct DemoRunOptions {
  PcConfig config;                  // the PC (card, ports ...); its DOS folder is set here
  std::string asset_dir;            // the demonstration's files; empty: generate them
  std::string render_dir;           // headless output folder; empty: live
  std::optional<double> key_at;     // press a key at this virtual time (seconds)
  int frames_every = 0;             // keep every n-th displayed frame; 0: one a second
  bool progress = false;            // progress lines on stderr
  std::ostream* console = nullptr;  // the program's console output; null: stdout
  bool summary = true;              // a closing line on stderr saying what was written
  std::string live_log;             // live: the front end's timing log (empty: none)
};

// How long a headless run may go on after its key (or its start, without
// one) before it stops as a program that never ends: virtual seconds.
inline constexpr double kHeadlessGraceSeconds = 3600;

// The live window could not be opened (the reason is the message).
class NoLiveWindow : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs the demonstration; returns its exit status. Throws on host failures
// (unwritable output, NoLiveWindow) with a message for the person.
// `virtual_seconds` (when given) receives how long the run lasted in virtual time.
// A headless run replaces an earlier render in its folder only when it succeeds.
int run_demo_headless(const DemoRunOptions& options, double* virtual_seconds = nullptr);
// A live run has no time limit: it lasts until the program ends.
int run_demo_live(const DemoRunOptions& options);

// Writes the generated asset set into a new temporary folder and removes it
// when destroyed.
class GeneratedAssets {
 public:
  GeneratedAssets();
  ~GeneratedAssets();
  GeneratedAssets(const GeneratedAssets&) = delete;
  GeneratedAssets& operator=(const GeneratedAssets&) = delete;
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
};

}  // namespace kova::tools
