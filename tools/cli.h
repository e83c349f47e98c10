#pragma once
// The `kova` command line: subcommands in the usual style, each with --help,
// errors on stderr and a non-zero exit status for bad arguments.
#include <functional>
#include <string>
#include <vector>

namespace kova::tools {

using Args = std::vector<std::string>;

struct Subcommand {
  std::string name;
  std::string summary;  // one line for `kova --help`
  std::string usage;    // the full text of `kova NAME --help`
  std::function<int(const Args&)> run;
};

// Every subcommand the program offers, in the order --help lists them.
const std::vector<Subcommand>& subcommands();

int main(int argc, char** argv);

// Reports a usage error for a subcommand on stderr; returns the exit status 2.
int usage_error(const std::string& command, const std::string& message);
// True when args contain -h or --help.
bool wants_help(const Args& args);
// The subcommand of that name, or null.
const Subcommand* find_subcommand(const std::string& name);
// Runs a subcommand: its exit status, 3 when the virtual PC stopped on a
// guest fault (the fault reported), 1 for any other error it throws.
int run_subcommand(const Subcommand& c, const Args& args);

}  // namespace kova::tools
