#pragma once
// A `kova` subcommand run in this process as the command line runs it, with
// its output dropped.
#include <string>
#include <vector>

namespace kova::fuzz {

// Returns the command's exit status; a refusal thrown as std::runtime_error
// (how the commands report a bad file) is status 1, as for the person at the
// command line. A guest fault and every other exception pass on: they are
// findings.
int run_command(const std::vector<std::string>& args);

}  // namespace kova::fuzz
