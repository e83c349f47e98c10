// The 8259 pair through its ports and the CPU's acknowledge: initialisation
// with other vector bases, OCW3 reads, nested levels and their end of
// interrupt, the slave's lines through the cascade, and masks.
#include "pc/machine/pic.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/machine/machine.h"

using namespace kova;

namespace {
std::uint8_t irr(Machine& m, std::uint16_t port) {
  m.out(port, 0x0A);
  return m.in(port);
}
std::uint8_t isr(Machine& m, std::uint16_t port) {
  m.out(port, 0x0B);
  return m.in(port);
}
}  // namespace

TEST(Pic8259, InitialisationSetsTheVectorBaseAndTakesOnlyTheWordsItAnnounces) {
  struct Case {
    const char* name;
    std::uint16_t port;
    std::vector<std::uint8_t> words;  // ICW1 to the command port, then the data port
    int line;
    std::uint8_t vector;
  } cases[] = {
      {"master, cascaded, ICW4", 0x20, {0x11, 0x50, 0x04, 0x01}, 3, 0x53},
      {"master, cascaded, no ICW4", 0x20, {0x10, 0x60, 0x04}, 6, 0x66},
      {"single, ICW4", 0x20, {0x13, 0xA8, 0x01}, 1, 0xA9},
      {"single, no ICW4", 0x20, {0x12, 0x30}, 7, 0x37},
      {"slave", 0xA0, {0x11, 0x78, 0x02, 0x01}, 10, 0x7A},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m;
    m.out(0x21, 0xFB);  // only the cascade line open on the master
    m.out(c.port, c.words[0]);
    for (std::size_t i = 1; i < c.words.size(); ++i) m.out(std::uint16_t(c.port + 1), c.words[i]);
    EXPECT_EQ(m.in(std::uint16_t(c.port + 1)), 0x00) << "initialisation clears the mask";
    m.out(std::uint16_t(c.port + 1), 0x5A);  // the next data byte is the mask again
    EXPECT_EQ(m.in(std::uint16_t(c.port + 1)), 0x5A);
    m.out(std::uint16_t(c.port + 1), 0x00);
    m.pic().request(c.line);
    ASSERT_TRUE(m.pic().pending());
    EXPECT_EQ(m.pic().acknowledge(), c.vector);
  }
}

TEST(Pic8259, Ocw3SelectsWhichRegisterTheCommandPortReads) {
  Machine m;
  m.out(0x21, 0x40);  // line 6 masked
  for (int line : {1, 3, 6}) m.pic().request(line);
  EXPECT_EQ(m.in(0x20), 0x4A) << "IRR after reset, masked requests included";
  EXPECT_EQ(m.pic().acknowledge(), 0x09);
  EXPECT_EQ(isr(m, 0x20), 0x02);
  m.out(0x20, 0x08);  // OCW3 without the read bit: the choice stands
  EXPECT_EQ(m.in(0x20), 0x02);
  EXPECT_EQ(irr(m, 0x20), 0x48);
  EXPECT_EQ(m.in(0x20), 0x48);
}

// Fully nested: a level interrupts only lower levels in service; a
// non-specific EOI ends the highest level in service, a specific one its own.
TEST(Pic8259, NestedLevelsAndTheirEndOfInterrupt) {
  Machine m;
  Pic& pic = m.pic();
  m.out(0x21, 0x00);
  pic.request(5);
  EXPECT_EQ(pic.acknowledge(), 0x0D);
  pic.request(6);
  EXPECT_FALSE(pic.pending()) << "lower than the level in service";
  pic.request(1);
  ASSERT_TRUE(pic.pending());
  EXPECT_EQ(pic.acknowledge(), 0x09);
  EXPECT_EQ(isr(m, 0x20), 0x22);
  m.out(0x20, 0x20);
  EXPECT_EQ(isr(m, 0x20), 0x20) << "only level 1 ends";
  EXPECT_FALSE(pic.pending());
  pic.request(3);
  EXPECT_EQ(pic.acknowledge(), 0x0B);
  m.out(0x20, 0x65);  // specific EOI of the lower level 5 first
  EXPECT_EQ(isr(m, 0x20), 0x08);
  EXPECT_FALSE(pic.pending()) << "6 still waits behind 3";
  m.out(0x20, 0x20);
  EXPECT_EQ(isr(m, 0x20), 0x00);
  EXPECT_EQ(pic.acknowledge(), 0x0E);
  // An acknowledge with no request left gives the spurious IRQ 7, which
  // puts no level in service.
  EXPECT_EQ(pic.acknowledge(), 0x0F);
  EXPECT_EQ(isr(m, 0x20), 0x40);
}

// The slave's lines reach the CPU through master line 2: the master's level
// 2 in service holds back every slave line, even a higher one, while the
// master's lines 0 and 1 still come through; masks on either chip hold
// their lines.
TEST(Pic8259, SlaveLinesShareTheCascadeLevel) {
  Machine m;
  Pic& pic = m.pic();
  m.out(0x21, 0x00);
  m.out(0xA1, 0x00);
  pic.request(12);
  EXPECT_EQ(pic.acknowledge(), 0x74);
  EXPECT_EQ(isr(m, 0x20), 0x04);
  EXPECT_EQ(isr(m, 0xA0), 0x10);
  pic.request(9);
  EXPECT_FALSE(pic.pending()) << "the cascade level is in service";
  pic.request(1);
  EXPECT_EQ(pic.acknowledge(), 0x09);
  m.out(0x20, 0x20);
  EXPECT_EQ(isr(m, 0x20), 0x04) << "the cascade stays in service";
  m.out(0xA0, 0x20);
  EXPECT_EQ(isr(m, 0xA0), 0x00);
  EXPECT_FALSE(pic.pending());
  m.out(0x20, 0x20);
  EXPECT_EQ(pic.acknowledge(), 0x71);
  m.out(0xA0, 0x20);
  m.out(0x20, 0x20);

  // Masks: the slave's own bit, then the master's cascade bit.
  m.out(0xA1, 0x08);
  pic.request(11);
  EXPECT_FALSE(pic.pending());
  EXPECT_EQ(irr(m, 0xA0), 0x08);
  m.out(0x21, 0x04);
  m.out(0xA1, 0x00);
  EXPECT_FALSE(pic.pending());
  m.out(0x21, 0x00);
  ASSERT_TRUE(pic.pending());
  EXPECT_EQ(pic.acknowledge(), 0x73);
}
