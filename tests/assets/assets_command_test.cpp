// `kova assets DIR` run as a person would run it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "tests/assets/demo_files.h"
#include "tests/support/run_kova.h"

namespace kova {
namespace {

namespace fs = std::filesystem;

// Standard error joins standard output, where the messages can be read.
test::CommandResult run_kova(const std::string& args) { return test::run_kova(args + " 2>&1"); }

class AssetsCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id too: two checkouts may run the suite at once.
    root_ = fs::temp_directory_path() /
            ("kova-assets-test-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
             "-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

std::vector<std::uint8_t> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST_F(AssetsCommand, WritesEveryFileIntoANewFolder) {
  fs::path dir = root_ / "a" / "b";
  test::CommandResult r = run_kova("assets '" + dir.string() + "'");
  ASSERT_EQ(r.status, 0) << r.out;
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    ++count;
    EXPECT_NE(entry.path().extension(), ".tmp") << "no temporary file left behind";
  }
  EXPECT_EQ(count, test::demo_files().size());
  for (const auto& [name, bytes] : test::demo_files()) EXPECT_EQ(read_file(dir / name), bytes) << name;
}

TEST_F(AssetsCommand, ReplacesFilesAlreadyThere) {
  std::ofstream(root_ / "DING.WAV") << "old";
  test::CommandResult r = run_kova("assets '" + root_.string() + "'");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(read_file(root_ / "DING.WAV"), test::demo_file("DING.WAV"));
}

TEST_F(AssetsCommand, FailsClearlyWhenTheFolderCannotBeMade) {
  std::ofstream(root_ / "plain") << "a file, not a folder";
  test::CommandResult r = run_kova("assets '" + (root_ / "plain").string() + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("kova assets: cannot create the folder"), std::string::npos) << r.out;

  r = run_kova("assets '" + (root_ / "plain" / "below").string() + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("kova assets:"), std::string::npos) << r.out;
}

TEST_F(AssetsCommand, FailsClearlyWhenAFileCannotBeWritten) {
  // A folder where a file should go: the rename into place cannot happen.
  fs::create_directories(root_ / "LOGO.PIX" / "inside");
  test::CommandResult r = run_kova("assets '" + root_.string() + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("LOGO.PIX"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(root_ / "LOGO.PIX.tmp"));
}

TEST_F(AssetsCommand, ReportsUsageErrorsAndHelp) {
  test::CommandResult r = run_kova("assets");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("missing the folder"), std::string::npos) << r.out;
  EXPECT_EQ(run_kova("assets a b").status, 2);
  EXPECT_EQ(run_kova("assets --frobnicate x").status, 2);
  r = run_kova("assets --help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("usage: kova assets DIR"), std::string::npos) << r.out;
  EXPECT_NE(run_kova("--help").out.find("assets"), std::string::npos);
}

}  // namespace
}  // namespace kova
