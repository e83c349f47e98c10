// `kova --version` and `kova -V` print the toolkit's one version number (the
// one the installed package and its version header carry) on standard output.
#include <gtest/gtest.h>

#include "kova/version.h"
#include "support/run_kova.h"

namespace kova::test {
namespace {

TEST(KovaVersion, BothSpellingsPrintTheVersionAndSucceed) {
  for (const char* flag : {"--version", "-V"}) {
    CommandResult r = run_kova(std::string(flag) + " 2>/dev/null");
    EXPECT_EQ(r.status, 0) << flag;
    EXPECT_EQ(r.out, "kova " KOVA_VERSION "\n") << flag;
  }
}

}  // namespace
}  // namespace kova::test
