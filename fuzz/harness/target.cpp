#include "fuzz/harness/target.h"

namespace kova::fuzz {

namespace {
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

}  // namespace kova::fuzz
