#include "tools/cli.h"

#include <exception>
#include <iostream>

#include "kova/version.h"
#include "pc/machine/machine.h"
#include "tools/commands.h"
#include "tools/progress.h"

namespace kova::tools {

const std::vector<Subcommand>& subcommands() {
  static const std::vector<Subcommand> list = all_commands();
  return list;
}

bool wants_help(const Args& args) {
  for (const auto& a : args)
    if (a == "-h" || a == "--help") return true;
  return false;
}

int usage_error(const std::string& command, const std::string& message) {
  error_line(command, message);
  std::cerr << "Try 'kova help " << command << "'.\n";
  return 2;
}

const Subcommand* find_subcommand(const std::string& name) {
  for (const auto& c : subcommands())
    if (c.name == name) return &c;
  return nullptr;
}

int run_subcommand(const Subcommand& c, const Args& args) {
  try {
    return c.run(args);
  } catch (const GuestFault& e) {
    error_line(c.name, std::string("the virtual PC stopped: ") + e.what());
    return 3;
  } catch (const std::exception& e) {
    error_line(c.name, e.what());
    return 1;
  }
}

static void print_overview(std::ostream& out) {
  out << "usage: kova COMMAND [ARGS...]\n\n"
         "Kova sound toolkit on its own virtual PC.\n\nCommands:\n";
  for (const auto& c : subcommands()) {
    out << "  " << c.name;
    for (std::size_t i = c.name.size(); i < 14; ++i) out << ' ';
    out << c.summary << "\n";
  }
  out << "\nRun 'kova help COMMAND' (or 'kova COMMAND --help') for a command's options,\n"
         "'kova --version' for the version. -q (--quiet), before the command or among\n"
         "its options, silences progress and summaries.\n";
}

int main(int argc, char** argv) {
  // Each run starts from the defaults: main may run more than once in one
  // process (the web page's player calls it for every render).
  set_quiet(false);
  set_progress_lines(false);
  Args args(argv + 1, argv + argc);
  while (!args.empty() && (args[0] == "-q" || args[0] == "--quiet")) {
    set_quiet(true);
    args.erase(args.begin());
  }
  if (args.empty()) {
    print_overview(std::cerr);
    return 2;
  }
  if (args[0] == "-V" || args[0] == "--version") {
    std::cout << "kova " << KOVA_VERSION << "\n";
    return 0;
  }
  if (args[0] == "-h" || args[0] == "--help" || (args[0] == "help" && args.size() == 1)) {
    print_overview(std::cout);
    return 0;
  }
  if (args[0] == "help") {
    const Subcommand* c = find_subcommand(args[1]);
    if (!c || args.size() > 2) {
      std::cerr << "kova help: " << (c ? "one command at a time" : "unknown command '" + args[1] + "'") << "\n";
      print_overview(std::cerr);
      return 2;
    }
    std::cout << c->usage;
    return 0;
  }
  const Subcommand* c = find_subcommand(args[0]);
  if (!c) {
    std::cerr << "kova: unknown command '" << args[0] << "'\n";
    print_overview(std::cerr);
    return 2;
  }
  Args rest(args.begin() + 1, args.end());
  if (wants_help(rest)) {
    std::cout << c->usage;
    return 0;
  }
  return run_subcommand(*c, rest);
}

}  // namespace kova::tools
