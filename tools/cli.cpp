#include "tools/cli.h"

#include <exception>
#include <iostream>

#include "kova/version.h"
#include "pc/machine/machine.h"
#include "tools/commands.h"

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
  std::cerr << "kova " << command << ": " << message << "\n"
            << "Try 'kova " << command << " --help'.\n";
  return 2;
}

static void print_overview(std::ostream& out) {
  out << "usage: kova COMMAND [ARGS...]\n\n"
         "Kova sound toolkit on its own virtual PC.\n\nCommands:\n";
  for (const auto& c : subcommands()) {
    out << "  " << c.name;
    for (std::size_t i = c.name.size(); i < 14; ++i) out << ' ';
    out << c.summary << "\n";
  }
  out << "\nRun 'kova COMMAND --help' for a command's options, 'kova --version' for the version.\n";
}

int main(int argc, char** argv) {
  Args args(argv + 1, argv + argc);
  if (args.empty()) {
    print_overview(std::cerr);
    return 2;
  }
  if (args[0] == "-V" || args[0] == "--version") {
    std::cout << "kova " << KOVA_VERSION << "\n";
    return 0;
  }
  if (args[0] == "-h" || args[0] == "--help" || args[0] == "help") {
    print_overview(std::cout);
    return 0;
  }
  for (const auto& c : subcommands()) {
    if (c.name != args[0]) continue;
    Args rest(args.begin() + 1, args.end());
    if (wants_help(rest)) {
      std::cout << c.usage;
      return 0;
    }
    try {
      return c.run(rest);
    } catch (const GuestFault& e) {
      std::cerr << "kova " << c.name << ": the virtual PC stopped: " << e.what() << "\n";
      return 3;
    } catch (const std::exception& e) {
      std::cerr << "kova " << c.name << ": " << e.what() << "\n";
      return 1;
    }
  }
  std::cerr << "kova: unknown command '" << args[0] << "'\n";
  print_overview(std::cerr);
  return 2;
}

}  // namespace kova::tools
