// The runtime library's streams, far heap and strings, observed in guest
// memory and through the DOS handle table.
#include <gtest/gtest.h>

#include <sstream>

#include "pc/pc.h"
#include "support/temp_folder.h"

namespace kova {
namespace {

class RuntimeLibrary : public ::testing::Test {
 protected:
  RuntimeLibrary() : pc(config(), &console), scope(pc.runtime()) {}
  PcConfig config() {
    PcConfig c;
    c.dos_folder = dir.str();
    return c;
  }
  std::string guest_string(FarPtr p) { return pc.machine().memory().read_string(p, 1000); }
  // Every line fgets gives for the file, read with buffers of n bytes.
  std::vector<std::string> lines(const char* mode, int n = 255) {
    rtl::File* f = rtl::fopen("TEXT.TXT", mode);
    EXPECT_NE(f, nullptr);
    std::vector<std::string> out;
    if (!f) return out;
    while (!rtl::fgets(buf, n, f).is_null()) out.push_back(guest_string(buf));
    rtl::fclose(f);
    return out;
  }

  test::TempFolder dir;
  std::ostringstream console;
  Pc pc;
  rtl::ProgramScope scope;
  FarPtr buf{0x9000, 0};
};

TEST_F(RuntimeLibrary, TextModeTurnsCrLfIntoLf) {
  dir.write("TEXT.TXT", std::string("one\r\ntwo\r\n\r\nlone\rcr\nlast"));
  using V = std::vector<std::string>;
  EXPECT_EQ(lines("rt"), (V{"one\n", "two\n", "\n", "lone\rcr\n", "last"}));
  EXPECT_EQ(lines("r"), lines("rt"));  // text is the default
  EXPECT_EQ(lines("rb"), (V{"one\r\n", "two\r\n", "\r\n", "lone\rcr\n", "last"}));
  // A short buffer splits a line; n - 1 characters at most.
  EXPECT_EQ(lines("rt", 3), (V{"on", "e\n", "tw", "o\n", "\n", "lo", "ne", "\rc", "r\n", "la", "st"}));
}

TEST_F(RuntimeLibrary, TextModeAcrossTheStreamBufferAndCtrlZ) {
  // The CR of a CR LF pair is the last byte of the first 512-byte read.
  std::string text(510, 'x');
  text +=
      "\r\nnext\r\nend\x1A"
      "after the end";
  dir.write("TEXT.TXT", text);
  auto got = lines("rt", 600);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], std::string(510, 'x') + "\n");
  EXPECT_EQ(got[1], "next\n");
  EXPECT_EQ(got[2], "end");
  EXPECT_EQ(lines("rb", 600).back(),
            "end\x1A"
            "after the end");
}

TEST_F(RuntimeLibrary, StreamsHoldAHandleAndABufferUntilClosed) {
  dir.write("TEXT.TXT", "a line\n");
  std::uint32_t free_before = rtl::farcoreleft();
  EXPECT_EQ(rtl::fopen("MISSING.TXT", "rt"), nullptr);
  EXPECT_EQ(rtl::fopen("TEXT.TXT", "w"), nullptr);  // only reading is offered
  EXPECT_EQ(pc.dos().handles_in_use(), 5);
  rtl::File* f = rtl::fopen("TEXT.TXT", "rt");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(pc.dos().handles_in_use(), 6);
  EXPECT_LT(rtl::farcoreleft(), free_before);
  EXPECT_EQ(rtl::fgets(buf, 255, f), buf);
  EXPECT_EQ(rtl::feof(f), 0);
  EXPECT_TRUE(rtl::fgets(buf, 255, f).is_null());
  EXPECT_EQ(guest_string(buf), "a line\n");  // untouched at the end
  EXPECT_EQ(rtl::feof(f), 1);
  EXPECT_EQ(rtl::fclose(f), 0);
  EXPECT_EQ(pc.dos().handles_in_use(), 5);
  EXPECT_EQ(rtl::farcoreleft(), free_before);
  EXPECT_THROW(rtl::fgets(buf, 255, f), GuestFault);  // closed
}

TEST_F(RuntimeLibrary, FarHeapAllocatesReusesAndJoins) {
  const std::uint32_t all = rtl::farcoreleft();
  EXPECT_EQ(all, (rtl::kHeapEnd - rtl::kHeapSegment - 1) * 16u);
  EXPECT_TRUE(rtl::farmalloc(0).is_null());
  EXPECT_TRUE(rtl::farmalloc(all + 1).is_null());

  FarPtr a = rtl::farmalloc(1000), b = rtl::farmalloc(5000), c = rtl::farmalloc(1);
  for (FarPtr p : {a, b, c}) {
    EXPECT_EQ(p.offset, 0);
    EXPECT_GT(p.segment, rtl::kHeapSegment);
    EXPECT_LT(p.segment, rtl::kHeapEnd);
  }
  EXPECT_GE(b.segment - a.segment, 1000 / 16);  // blocks do not overlap
  EXPECT_GE(c.segment - b.segment, 5000 / 16);
  EXPECT_EQ(rtl::farcoreleft(), all - 1024 - 5024 - 32);  // whole paragraphs and a header each

  rtl::farfree(a);
  EXPECT_EQ(rtl::farmalloc(900), a);  // the first free block that fits
  rtl::farfree(a);
  rtl::farfree(b);  // joins with the free block before it
  FarPtr big = rtl::farmalloc(6000);
  EXPECT_EQ(big, a);
  rtl::farfree(big);
  rtl::farfree(c);
  rtl::farfree(FarPtr());  // null does nothing
  EXPECT_EQ(rtl::farcoreleft(), all);
  FarPtr whole = rtl::farmalloc(all);  // everything joined back into one block
  EXPECT_FALSE(whole.is_null());
  EXPECT_TRUE(rtl::farmalloc(16).is_null());
  rtl::farfree(whole);
}

TEST_F(RuntimeLibrary, FarHeapMisuseStopsTheMachine) {
  FarPtr a = rtl::farmalloc(100);
  FarPtr b = rtl::farmalloc(100);
  EXPECT_THROW(rtl::farfree(FarPtr(a.segment, 4)), GuestFault);
  EXPECT_THROW(rtl::farfree(FarPtr(std::uint16_t(a.segment + 2), 0)), GuestFault);
  EXPECT_THROW(rtl::farfree(FarPtr(0x1234, 0)), GuestFault);
  rtl::farfree(b);
  EXPECT_THROW(rtl::farfree(b), GuestFault);  // twice
  // Writing past the end of a block damages the next header.
  pc.machine().memory().fill(FarPtr(a.segment, 0).linear(), 0xEE, 120);
  EXPECT_THROW(rtl::farmalloc(100), GuestFault);
}

TEST_F(RuntimeLibrary, StringFunctions) {
  Memory& mem = pc.machine().memory();
  FarPtr src(0x9000, 0x10), dst(0x9100, 0x20);
  mem.write_string(src, "KOVA.TXT");
  mem.fill(dst.linear(), 0x55, 16);
  EXPECT_EQ(rtl::strlen(src), 8u);
  EXPECT_EQ(rtl::strcpy(dst, src), dst);
  EXPECT_EQ(mem.read_string(dst), "KOVA.TXT");
  EXPECT_EQ(mem.read8(dst + 8), 0);
  EXPECT_EQ(mem.read8(dst + 9), 0x55);  // nothing past the terminator
  EXPECT_EQ(rtl::strlen(FarPtr(0x9000, 0x18)), 0u);
}

}  // namespace
}  // namespace kova
