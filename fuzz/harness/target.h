#pragma once
// A fuzz target: one input a person or a program hands the system, driven
// along its real path (the driver's services on a virtual PC, or the
// command line's own code). The files in fuzz/targets/ add theirs here at
// static initialisation; a libFuzzer program runs one target of its file,
// the replay program any of them.
#include <cstddef>
#include <cstdint>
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

}  // namespace kova::fuzz
