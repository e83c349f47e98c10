// Detection of the DSP through the driver: the port scan, the IRQ probe, the
// mixer chip's presence test and the release, observed at the ports.
#include <gtest/gtest.h>

#include <algorithm>

#include "driver/frame/driver.h"
#include "kvlib/kvlib.h"
#include "pc/pc.h"

using namespace kova;

namespace {

PcConfig card(std::uint16_t port = 0x220, int irq = 7, bool mixer = true) {
  PcConfig c;
  c.sb_port = port;
  c.sb_irq = irq;
  c.sb_mixer = mixer;
  return c;
}

// Index of the first write of `value` to `port` in the trace, or -1.
long first_write(const std::vector<Machine::PortAccess>& t, std::uint16_t port, int value = -1, long from = 0) {
  for (long i = from; i < long(t.size()); ++i)
    if (t[std::size_t(i)].write && t[std::size_t(i)].port == port && (value < 0 || t[std::size_t(i)].value == value))
      return i;
  return -1;
}

// Starts the driver, detects, shuts down; the detection's result.
int detect_on(Pc& pc) {
  int irq = 0;
  pc.run([&] {
    kv_driver_start();
    irq = kv_dsp_detect();
    kv_driver_shutdown();
    return 0;
  });
  return irq;
}

}  // namespace

TEST(DigitalDetect, ScanStartsAt210AndFindsTheCardAt220) {
  Pc pc(card(0x220));
  pc.machine().trace_ports(true);
  int irq = 0, port = 0;
  pc.run([&] {
    kv_driver_start();
    irq = kv_dsp_detect();
    port = kv_dsp_base_port();
    kv_driver_shutdown();
    return 0;
  });
  EXPECT_EQ(irq, 7);
  EXPECT_EQ(port, 0x220);
  const auto& t = pc.machine().port_trace();
  long at210 = first_write(t, 0x216, 1), at220 = first_write(t, 0x226, 1);
  ASSERT_GE(at210, 0);
  ASSERT_GT(at220, at210);
  EXPECT_EQ(first_write(t, 0x236), -1) << "the scan goes no further once a DSP answers";
}

TEST(DigitalDetect, SetBaseAbovePortOfTheCardMissesIt) {
  Pc pc(card(0x220));
  int irq = 0, port = 0, again = 0;
  pc.run([&] {
    kv_driver_start();
    kv_dsp_set_base(0x240, 0);
    irq = kv_dsp_detect();
    port = kv_dsp_base_port();
    again = kv_dsp_detect();  // starts at 0x300 and fails at once
    kv_driver_shutdown();
    return 0;
  });
  EXPECT_EQ(irq, -1);
  EXPECT_EQ(port, 0x300);
  EXPECT_EQ(again, -1);
}

TEST(DigitalDetect, NoCardFailsAndReleaseChangesNothing) {
  PcConfig c;
  c.sound_blaster = false;
  Pc pc(c);
  int irq = 0;
  FarPtr vec_before, vec_after;
  std::uint8_t mask_before = 0, mask_after = 0;
  pc.run([&] {
    kv_driver_start();
    Machine& m = pc.machine();
    vec_before = m.vector(0x0F);
    mask_before = m.pic().master().imr;
    irq = kv_dsp_detect();
    kv_dsp_release();
    vec_after = m.vector(0x0F);
    mask_after = m.pic().master().imr;
    kv_driver_shutdown();
    return 0;
  });
  EXPECT_EQ(irq, -1);
  EXPECT_EQ(vec_after, vec_before);
  EXPECT_EQ(mask_after, mask_before);
}

TEST(DigitalDetect, LineFiveIsFoundAfterLineSevensWait) {
  Pc pc(card(0x220, 5));
  pc.machine().trace_ports(true);
  int irq = detect_on(pc);
  EXPECT_EQ(irq, 5);
  const auto& t = pc.machine().port_trace();
  long line7 = first_write(t, 0x21, 0x7E), line5 = first_write(t, 0x21, 0xDE);
  ASSERT_GE(line7, 0);
  ASSERT_GT(line5, line7);
  // Line 7 costs one wait of more than four BIOS ticks.
  EXPECT_GT(t[std::size_t(line5)].when - t[std::size_t(line7)].when, ticks_from_ms(4 * 54));
  // Line 5 ends enabled, with every other line as it was (0xB8 from the BIOS).
  EXPECT_EQ(pc.machine().pic().master().imr & 0x20, 0);
}

TEST(DigitalDetect, LineTenGets0x67ToTheSlaveAndLeavesTheMasterMaskAlone) {
  Pc pc(card(0x220, 10));
  pc.machine().trace_ports(true);
  int irq = detect_on(pc);
  EXPECT_EQ(irq, 10);
  const auto& t = pc.machine().port_trace();
  long eoi = first_write(t, 0xA0, 0x67);
  ASSERT_GE(eoi, 0);
  long slave_mask = first_write(t, 0xA1, -1, eoi);
  ASSERT_GT(slave_mask, eoi);
  EXPECT_EQ(t[std::size_t(slave_mask)].value, 0xFA);  // only line 10 and line 8 enabled
  // Between the line-10 probe's start and its success the master's mask is never written.
  long dsp_isr_set = first_write(t, 0x22C, 0xD1, slave_mask);
  ASSERT_GT(dsp_isr_set, slave_mask);
  for (long i = slave_mask; i < dsp_isr_set; ++i)
    EXPECT_FALSE(t[std::size_t(i)].write && t[std::size_t(i)].port == 0x21);
}

// A card set to line 2 drives the AT's line 9: the probe's interrupt comes
// through the slave's vector 0x71, whose BIOS routine passes it to INT 0Ah.
TEST(DigitalDetect, LineTwoArrivesThroughTheAtRedirect) {
  Pc pc(card(0x220, 2));
  Machine& m = pc.machine();
  const FarPtr bios_irq9 = m.vector(0x71);
  int through_line9 = 0;
  m.set_vector(0x71, m.code().add(0xE000, "irq 9 watch", [&](Regs& r) {
    ++through_line9;
    EXPECT_EQ(m.pic().slave().isr, 0x02);
    m.call_handler(bios_irq9, r);
  }));
  int irq = detect_on(pc);
  EXPECT_EQ(irq, 2);
  EXPECT_EQ(through_line9, 1);
}

TEST(DigitalDetect, ReleaseRestoresVectorAndMaskEvenAfterARepeatedDetection) {
  Pc pc(card(0x220, 5));
  Machine& m = pc.machine();
  FarPtr original;
  std::uint8_t original_mask = 0;
  FarPtr during, after_first, after_second, isr;
  std::uint8_t mask_after = 0;
  pc.run([&] {
    kv_driver_start();
    original = m.vector(0x0D);
    original_mask = m.pic().master().imr;
    kv_dsp_detect();
    during = m.vector(0x0D);
    isr = kv_linked_driver().digital().dsp_isr_address();
    kv_dsp_detect();  // again, without a release in between
    kv_dsp_release();
    after_first = m.vector(0x0D);
    mask_after = m.pic().master().imr;
    kv_dsp_release();  // a second close repeats the same restores
    after_second = m.vector(0x0D);
    kv_driver_shutdown();
    return 0;
  });
  EXPECT_EQ(during, isr);
  EXPECT_EQ(after_first, original);
  EXPECT_EQ(after_second, original);
  EXPECT_EQ(mask_after, original_mask);
}

TEST(DigitalDetect, MixerChipPresenceAndItsLevelsAfterDetection) {
  struct Case {
    bool chip;
    std::uint8_t present;
  };
  for (Case c : {Case{true, 1}, Case{false, 0}}) {
    Pc pc(card(0x220, 7, c.chip));
    pc.machine().trace_ports(true);
    std::uint8_t present = 9;
    std::uint8_t regs[6] = {};
    const std::uint8_t index[6] = {0x04, 0x22, 0x26, 0x0A, 0x0C, 0x2E};
    pc.run([&] {
      kv_driver_start();
      kv_dsp_detect();
      present = kv_linked_driver().digital().mixer_present;
      for (int i = 0; i < 6; ++i) {
        pc.machine().out(0x224, index[i]);
        regs[i] = pc.machine().in(0x225);
      }
      kv_driver_shutdown();
      return 0;
    });
    SCOPED_TRACE(c.chip ? "with a mixer chip" : "without a mixer chip");
    EXPECT_EQ(present, c.present);
    if (c.chip) {
      // Master and voice full; FM and the rest at the chip's reset values.
      const std::uint8_t want[6] = {0xFF, 0xFF, 0xCC, 0x00, 0x00, 0x00};
      for (int i = 0; i < 6; ++i) EXPECT_EQ(regs[i], want[i]) << "register " << int(index[i]);
    } else {
      for (int i = 0; i < 6; ++i) EXPECT_EQ(regs[i], 0xFF);
    }
    // Either way the last step resets the chip and writes voice, then master.
    const auto& t = pc.machine().port_trace();
    std::vector<std::uint8_t> mixer_writes;
    for (const auto& a : t)
      if (a.write && (a.port == 0x224 || a.port == 0x225)) mixer_writes.push_back(a.value);
    std::vector<std::uint8_t> tail(mixer_writes.end() - 12, mixer_writes.end() - 6);
    EXPECT_EQ(tail, (std::vector<std::uint8_t>{0x00, 0x00, 0x04, 0xFF, 0x22, 0xFF}));
  }
}

TEST(DigitalDetect, MixerServicesNeedThePresenceTest) {
  Pc pc(card());
  pc.machine().trace_ports(true);
  int before = 0, after = 0;
  std::uint8_t master = 0, line = 0, line2 = 0;
  pc.run([&] {
    kv_driver_start();
    before = kv_mix_master(15, 15);  // no detection yet: refused, no port written
    kv_dsp_detect();
    after = kv_mix_master(8, 20);  // 0x80 | 0x14: the right level spills into the left
    pc.machine().out(0x224, 0x22);
    master = pc.machine().in(0x225);
    kv_mix_line(5);
    pc.machine().out(0x224, 0x2E);
    line = pc.machine().in(0x225);
    kv_mix_line(0x12);
    pc.machine().out(0x224, 0x2E);
    line2 = pc.machine().in(0x225);
    kv_driver_shutdown();
    return 0;
  });
  EXPECT_EQ(before, -1);
  EXPECT_EQ(after, 0);
  EXPECT_EQ(master, 0x94);
  EXPECT_EQ(line, 0x55);
  EXPECT_EQ(line2, 0x32);
}
