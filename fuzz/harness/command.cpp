#include "fuzz/harness/command.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include "fuzz/harness/guest.h"
#include "tools/cli.h"

namespace kova::fuzz {

namespace {
// Silences std::cout and std::cerr (no stream buffer) for as long as it lives.
class Silence {
 public:
  Silence() : out_(std::cout.rdbuf(nullptr)), err_(std::cerr.rdbuf(nullptr)) {}
  ~Silence() {
    std::cout.rdbuf(out_);
    std::cout.clear();
    std::cerr.rdbuf(err_);
    std::cerr.clear();
  }

 private:
  std::streambuf* out_;
  std::streambuf* err_;
};
}  // namespace

int run_command(const std::vector<std::string>& args) {
  for (const auto& c : tools::subcommands()) {
    if (c.name != args.at(0)) continue;
    Silence quiet;
    try {
      return c.run(tools::Args(args.begin() + 1, args.end()));
    } catch (const GuestFault&) {
      throw;
    } catch (const std::runtime_error&) {
      return 1;
    }
  }
  std::fprintf(stderr, "kova fuzz: no command '%s'\n", args.at(0).c_str());
  std::abort();
}

}  // namespace kova::fuzz
