#include "fuzz/harness/target.h"

#include <cstdio>
#include <cstdlib>

#include "pc/machine/machine.h"

namespace kova::fuzz {

namespace {
const char* running = "";
// Made on first use: target files add themselves before main, in no fixed order.
std::vector<Target>& registry() {
  static std::vector<Target> all;
  return all;
}
}  // namespace

bool add_target(const char* name, TargetFn run) {
  registry().push_back({name, run});
  return true;
}

const std::vector<Target>& targets() { return registry(); }

void run_target(const Target& target, const std::uint8_t* data, std::size_t size) {
  running = target.name;
  try {
    target.run(data, size);
  } catch (const GuestFault& fault) {
    finding(std::string("the virtual PC stopped: ") + fault.what());
  }
}

void finding(const std::string& what) {
  std::fprintf(stderr, "kova fuzz %s: %s\n", running, what.c_str());
  std::abort();
}

}  // namespace kova::fuzz
