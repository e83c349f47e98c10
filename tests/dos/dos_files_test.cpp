// DOS file services as a program sees them through int 21h: registers,
// carry flag, error codes, and what lands in the host folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "pc/dos/dos_names.h"
#include "pc/pc.h"
#include "support/dos_calls.h"
#include "support/temp_folder.h"

namespace kova {
namespace {

using test::dx_ax;

class DosFiles : public ::testing::Test {
 protected:
  DosFiles() { make_pc({}); }
  void make_pc(PcConfig config) {
    config.dos_folder = dir.str();
    pc = std::make_unique<Pc>(config, &console);
    dos = std::make_unique<test::DosCalls>(pc->machine());
  }

  test::TempFolder dir;
  std::ostringstream console;
  std::unique_ptr<Pc> pc;
  std::unique_ptr<test::DosCalls> dos;
};

TEST_F(DosFiles, CreateWriteSeekReadRoundTrip) {
  Regs c = dos->create("out.bin");
  ASSERT_FALSE(c.carry());
  EXPECT_EQ(c.ax, 5);  // 0-4 are the standard devices
  std::uint16_t h = c.ax;
  auto bytes = test::pattern_bytes(300);
  Regs w = dos->write(h, bytes);
  EXPECT_FALSE(w.carry());
  EXPECT_EQ(w.ax, 300);
  EXPECT_EQ(dir.read("OUT.BIN"), bytes);  // DOS names are stored upper case

  Regs s = dos->seek(h, 2, -100);
  EXPECT_FALSE(s.carry());
  EXPECT_EQ(dx_ax(s), 200u);
  EXPECT_EQ(dx_ax(dos->seek(h, 1, -50)), 150u);
  Regs r = dos->read(h, 1000);
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(r.ax, 150);
  EXPECT_EQ(dos->data(150), std::vector<std::uint8_t>(bytes.begin() + 150, bytes.end()));
  EXPECT_EQ(dos->read(h, 10).ax, 0);  // at the end

  // A write of 0 bytes cuts the file at the pointer.
  dos->seek(h, 0, 40);
  EXPECT_FALSE(dos->write(h, {}).carry());
  EXPECT_FALSE(dos->close(h).carry());
  EXPECT_EQ(dir.read("OUT.BIN").size(), 40u);

  // Create truncates an existing file, found whatever the case of its name.
  dir.write("old.txt", "old contents");
  h = dos->create("OLD.TXT").ax;
  dos->close(h);
  EXPECT_TRUE(dir.read("old.txt").empty());
  EXPECT_FALSE(dir.exists("OLD.TXT"));
}

TEST_F(DosFiles, NamesMatchCaseInsensitivelyAndAreCutTo83) {
  dir.write("ding.wav", "ding");
  dir.write("NOTEBOOK.TEX", "notes");
  for (const char* name : {"DING.WAV", "ding.wav", "Ding.Wav"}) {
    Regs o = dos->open(name);
    ASSERT_FALSE(o.carry()) << name;
    EXPECT_EQ(dos->read(o.ax, 10).ax, 4) << name;
    dos->close(o.ax);
  }
  // As DOS did, a longer base or extension is cut to eight and three.
  Regs o = dos->open("notebooks.text");
  ASSERT_FALSE(o.carry());
  EXPECT_EQ(dos->read(o.ax, 10).ax, 5);
}

TEST_F(DosFiles, ErrorCodes) {
  dir.write("READ.ME", "x");
  std::filesystem::create_directory(dir.path() / "SUB");
  auto expect_error = [](const Regs& r, std::uint16_t code, const char* what) {
    EXPECT_TRUE(r.carry()) << what;
    EXPECT_EQ(r.ax, code) << what;
  };
  expect_error(dos->open("MISSING.TXT"), 2, "missing file");
  expect_error(dos->open("BAD*NAME"), 2, "wildcard in open");
  expect_error(dos->create("BAD*NAME"), 3, "wildcard in create");
  expect_error(dos->open("READ.ME", 3), 12, "bad access code");
  expect_error(dos->open("SUB"), 5, "open a directory");
  expect_error(dos->create("SUB"), 5, "create over a directory");
  expect_error(dos->close(99), 6, "close an unknown handle");
  expect_error(dos->read(17, 1), 6, "read a free handle");

  std::uint16_t ro = dos->open("READ.ME", 0).ax;
  expect_error(dos->write(ro, {1, 2}), 5, "write a read-only handle");
  std::uint16_t wo = dos->open("READ.ME", 1).ax;
  expect_error(dos->read(wo, 1), 5, "read a write-only handle");
  expect_error(dos->seek(ro, 3, 0), 1, "bad seek origin");
  EXPECT_FALSE(dos->close(ro).carry());
  expect_error(dos->close(ro), 6, "close twice");
  Regs bad;
  bad.ax = 0x5A00;
  expect_error(dos->call(bad), 1, "function not offered");
  dos->close(wo);

  // Twenty handles in all: five devices and fifteen files.
  for (int i = 0; i < 15; ++i) ASSERT_FALSE(dos->open("READ.ME").carry()) << i;
  expect_error(dos->open("READ.ME"), 4, "too many open files");
  expect_error(dos->create("NEW.TXT"), 4, "too many open files on create");
  EXPECT_FALSE(dir.exists("NEW.TXT"));
  EXPECT_EQ(pc->dos().handles_in_use(), 20);
}

TEST_F(DosFiles, NamesCannotLeaveTheFolder) {
  std::filesystem::create_directory(dir.path() / "inner");
  const auto folder = dir.path() / "inner";
  std::filesystem::create_directory(folder / "SUB");
  dir.write("SECRET.TXT", "outside");         // beside the DOS folder
  dir.write("inner/SUB/DEEP.TXT", "deeper");  // below it
  PcConfig config;
  config.dos_folder = folder.string();
  Pc inner(config, &console);
  test::DosCalls calls(inner.machine());

  for (const char* name : {"..\\SECRET.TXT", "../SECRET.TXT", "C:SECRET.TXT", "C:\\SECRET.TXT", "\\SECRET.TXT",
                           "/tmp/SECRET.TXT", "..", ".", "SUB\\DEEP.TXT", "SUB/DEEP.TXT", "A:"}) {
    Regs o = calls.open(name);
    EXPECT_TRUE(o.carry()) << name;
    EXPECT_EQ(o.ax, 3) << name;
    Regs c = calls.create(name);
    EXPECT_TRUE(c.carry()) << name;
    EXPECT_EQ(c.ax, 3) << name;
  }
  EXPECT_EQ(dir.read("SECRET.TXT"), std::vector<std::uint8_t>({'o', 'u', 't', 's', 'i', 'd', 'e'}));
  EXPECT_EQ(dir.read("inner/SUB/DEEP.TXT").size(), 6u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);  // only SUB
  EXPECT_EQ(inner.dos().handles_in_use(), 5);
}

TEST_F(DosFiles, LinksOutOfTheFolderAreNotFollowed) {
  std::filesystem::create_directory(dir.path() / "inner");
  dir.write("TARGET.TXT", "keep me");
  std::filesystem::create_symlink(dir.path() / "TARGET.TXT", dir.path() / "inner" / "LINK.TXT");
  PcConfig config;
  config.dos_folder = (dir.path() / "inner").string();
  Pc inner(config, &console);
  test::DosCalls calls(inner.machine());
  EXPECT_EQ(calls.open("LINK.TXT").ax, 2);
  Regs c = calls.create("LINK.TXT");
  EXPECT_TRUE(c.carry());
  EXPECT_EQ(c.ax, 5);
  EXPECT_EQ(dir.read("TARGET.TXT").size(), 7u);
}

TEST_F(DosFiles, LongHostNamesAppearUnderShortAliases) {
  dir.write("Background Music.wav", "1");
  dir.write("background-2.wav", "2");
  dir.write("a.b.c", "3");
  dir.write(".profile", "4");
  dir.write("readme", "5");
  dir.write("UPPER.TXT", "6");
  dir.write("upper.txt", "7");  // the same DOS name as UPPER.TXT
  dir.write("tr\xC3\xA8s long.txt", "8");
  std::vector<std::pair<std::string, std::string>> seen;
  for (const auto& e : kova::dos::list_folder(dir.path())) seen.emplace_back(e.host_name, e.dos_name);
  std::vector<std::pair<std::string, std::string>> expected = {
      {".profile", "PROFIL~1"},
      {"Background Music.wav", "BACKGR~1.WAV"},
      {"UPPER.TXT", "UPPER.TXT"},
      {"a.b.c", "AB~1.C"},
      {"background-2.wav", "BACKGR~2.WAV"},
      {"readme", "README"},
      {"tr\xC3\xA8s long.txt", "TR_SLO~1.TXT"},
      {"upper.txt", "UPPER~1.TXT"},
  };
  EXPECT_EQ(seen, expected);

  Regs o = dos->open("backgr~2.wav");
  ASSERT_FALSE(o.carry());
  dos->read(o.ax, 10);
  EXPECT_EQ(dos->data(1)[0], '2');
  Regs u = dos->open("UPPER~1.TXT");
  dos->read(u.ax, 10);
  EXPECT_EQ(dos->data(1)[0], '7');
}

TEST_F(DosFiles, StandardDevices) {
  EXPECT_EQ(pc->dos().handles_in_use(), 5);
  std::string text = "Hello, DOS\r\n";
  EXPECT_EQ(dos->write(1, std::vector<std::uint8_t>(text.begin(), text.end())).ax, text.size());
  EXPECT_EQ(dos->write(2, {'!'}).ax, 1);
  EXPECT_EQ(console.str(), text + "!");
  EXPECT_EQ(dos->write(4, {'p'}).ax, 1);  // the printer takes it
  Regs r = dos->read(0, 10);              // no typed input: the console read ends at once
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(r.ax, 0);
}

TEST_F(DosFiles, FullDiskStoresWhatFits) {
  PcConfig config;
  config.dos_disk_free_bytes = 100;
  make_pc(config);
  std::uint16_t h = dos->create("REC.RAW").ax;
  EXPECT_EQ(dos->write(h, test::pattern_bytes(60)).ax, 60);
  Regs w = dos->write(h, test::pattern_bytes(60));
  EXPECT_FALSE(w.carry());  // a full disk is a short count, not an error
  EXPECT_EQ(w.ax, 40);
  EXPECT_EQ(dos->write(h, {1, 2}).ax, 0);
  // Overwriting bytes the file already has needs no room.
  dos->seek(h, 0, 0);
  EXPECT_EQ(dos->write(h, test::pattern_bytes(50, 9)).ax, 50);
  dos->close(h);
  EXPECT_EQ(dir.read("REC.RAW").size(), 100u);
  EXPECT_EQ(pc->dos().disk_free_bytes(), 0u);
  // Creating over it gives its room back.
  dos->close(dos->create("REC.RAW").ax);
  EXPECT_EQ(pc->dos().disk_free_bytes(), 100u);
}

TEST_F(DosFiles, CallsRunWithInterruptsOnAndANestedReadIsSafe) {
  // A timer handler that reads its own file from inside whatever DOS call
  // it interrupts, as the sound driver's background work does.
  dir.write("OUTER.DAT", test::pattern_bytes(4000, 1));
  dir.write("INNER.DAT", test::pattern_bytes(4000, 2));
  Machine& m = pc->machine();
  std::uint16_t outer = dos->open("OUTER.DAT").ax;
  std::uint16_t inner = dos->open("INNER.DAT").ax;
  int ticks = 0;
  bool inner_ok = true;
  FarPtr isr = m.code().add(0xC000, "test timer isr", [&](Regs& regs) {
    const Regs saved = regs;
    Regs r;
    r.ax = 0x3F00;
    r.bx = inner;
    r.cx = 10;
    r.ds = 0x9200;
    m.int86(0x21, r);
    std::vector<std::uint8_t> got(10);
    m.memory().read_block(FarPtr(0x9200, 0).linear(), got.data(), 10);
    auto want = test::pattern_bytes(4000, 2);
    inner_ok = inner_ok && !r.carry() && r.ax == 10 &&
               got == std::vector<std::uint8_t>(want.begin() + ticks * 10, want.begin() + ticks * 10 + 10);
    ++ticks;
    m.out(0x20, 0x20);
    regs = saved;
  });
  m.set_vector(0x08, isr);
  m.out(0x43, 0x34);  // channel 0 at about 1 kHz
  m.out(0x40, 0xA9);
  m.out(0x40, 0x04);

  m.cli();                               // the caller runs with interrupts off, as a driver service does
  Regs r = dos->read(outer, 3000);       // about 3 ms of transfer
  EXPECT_FALSE(m.interrupts_enabled());  // the caller's flag is back
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(r.ax, 3000);
  auto want = test::pattern_bytes(4000, 1);
  EXPECT_EQ(dos->data(3000), std::vector<std::uint8_t>(want.begin(), want.begin() + 3000));
  EXPECT_GE(ticks, 2);
  EXPECT_TRUE(inner_ok);
  m.out(0x21, std::uint8_t(m.in(0x21) | 0x01));  // no more ticks while the pointers are checked
  EXPECT_EQ(dx_ax(dos->seek(outer, 1, 0)), 3000u);
  EXPECT_EQ(dx_ax(dos->seek(inner, 1, 0)), std::uint32_t(ticks * 10));
}

}  // namespace
}  // namespace kova
