// The kova command as a person runs it.
#include <gtest/gtest.h>

#include "support/run_kova.h"
#include "support/temp_folder.h"
#include "tools/cli.h"

using kova::test::run_kova;

namespace {

TEST(KovaCommand, DemoWithoutASoundCardPrintsTheThreeLines) {
  auto r = run_kova("demo --no-sound-card 2>/dev/null");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Sound Blaster DSP not found.\n"
            "You need to have a Sound Blaster installed to\n"
            "run this demo.\n");
}

TEST(KovaCommand, DemoFindsTheCardWhereItIsPut) {
  kova::test::TempFolder dir;
  auto r =
      kova::test::run_kova_in(dir.str(), "demo --render out --seconds 0.1 --sb-port 240 --sb-irq 10 2>/dev/null");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Sound Blaster compatible detected at IRQ 10.");
  EXPECT_EQ(run_kova("demo --sb-irq 4 2>/dev/null").status, 2);
  EXPECT_EQ(run_kova("demo --sb-port 0x300 2>/dev/null").status, 2);
}

TEST(KovaCommand, HelpAndBadArguments) {
  auto help = run_kova("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("demo"), std::string::npos);
  EXPECT_EQ(run_kova("demo --help").status, 0);
  auto bad = run_kova("demo --frobnicate 2>&1");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.out.find("unknown option"), std::string::npos);
  EXPECT_EQ(run_kova("no-such-command 2>/dev/null").status, 2);
  EXPECT_EQ(run_kova("2>/dev/null").status, 2);
}

TEST(KovaCommand, EverySubcommandExplainsItself) {
  for (const auto& c : kova::tools::subcommands()) {
    SCOPED_TRACE(c.name);
    auto r = run_kova(c.name + " --help");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("usage: kova " + c.name, 0), 0u) << r.out;
  }
}

}  // namespace
