#pragma once
// A fuzz target: one input a person or a program hands the system, driven
// along its real path (the driver's services on a virtual PC, or the
// command line's own code). The files in fuzz/targets/ add theirs here at
// static initialisation; a libFuzzer program runs one target of its file,
// the replay program any of them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kova::fuzz {

using TargetFn = void (*)(const std::uint8_t* data, std::size_t size);

struct Target {
  const char* name;
  TargetFn run;
};

// Returns true, so that a target file can write
//   const bool added = add_target("midi", run_midi) && add_target("cmf", run_cmf);
bool add_target(const char* name, TargetFn run);
const std::vector<Target>& targets();

// Runs one input through a target. A guest fault (the virtual PC stopped:
// a runaway that reached its time limit, a far call to nowhere ...) is a
// finding, reported with the target's name; the process aborts, so that the
// fuzzer keeps the input.
void run_target(const Target& target, const std::uint8_t* data, std::size_t size);
// Reports what the running target found wrong, and aborts.
[[noreturn]] void finding(const std::string& what);

}  // namespace kova::fuzz
