// The libFuzzer entry of a program built from one target file; the build
// names the target (KOVA_FUZZ_TARGET), since a file may define several.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/harness/target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const kova::fuzz::Target target = [] {
    for (const auto& t : kova::fuzz::targets())
      if (std::strcmp(t.name, KOVA_FUZZ_TARGET) == 0) return t;
    std::fprintf(stderr, "kova fuzz: no target '%s' in this program\n", KOVA_FUZZ_TARGET);
    std::abort();
  }();
  kova::fuzz::run_target(target, data, size);
  return 0;
}
