// Each compiled form of the OPL2 renderer that this processor runs (the
// portable one always, the AVX2 and AVX-512 ones where the processor has
// them) against the
// plain model of opl2_reference.h, sample for sample, for every kind of
// register traffic: the four waveforms, feedback, rhythm mode, the tremolo
// and vibrato depths, key-offs and key-ons in every envelope stage, timer
// writes, an idle chip waking up, and anything at all. The samples are asked
// for in pieces of uneven length, so that blocks of every length and
// position occur.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "pc/devices/opl2/opl2_chip.h"
#include "pc/opl2_reference.h"

using namespace kova;

namespace {

// Chooses a render path for the scope and restores the one before.
class PathScope {
 public:
  explicit PathScope(opl2::RenderPath path) : was_(opl2::render_path()) { ok_ = opl2::set_render_path(path); }
  ~PathScope() { opl2::set_render_path(was_); }
  bool ok() const { return ok_; }

 private:
  opl2::RenderPath was_;
  bool ok_ = false;
};

std::vector<opl2::RenderPath> paths_here() {
  std::vector<opl2::RenderPath> paths;
  for (opl2::RenderPath p : {opl2::RenderPath::portable, opl2::RenderPath::avx2, opl2::RenderPath::avx512})
    if (opl2::render_path_available(p)) paths.push_back(p);
  return paths;
}

const char* path_name(opl2::RenderPath p) {
  return p == opl2::RenderPath::avx512 ? "avx512" : p == opl2::RenderPath::avx2 ? "avx2" : "portable";
}

// A script: register writes, each followed by some samples.
struct Step {
  int reg = -1;  // -1: no write, samples only
  std::uint8_t value = 0;
  std::size_t samples = 0;
};
using Script = std::vector<Step>;

// Runs the script on the chip and the model; returns the chip's samples,
// failing the test at the first sample that differs.
std::vector<std::int16_t> run_against_model(const Script& script) {
  opl2::Chip chip;
  test::Opl2Reference ref;
  std::vector<std::int16_t> all;
  std::mt19937 pieces(5);
  for (const Step& s : script) {
    if (s.reg >= 0) {
      chip.write(s.reg, s.value);
      ref.write(s.reg, s.value);
    }
    for (std::size_t left = s.samples; left;) {
      const std::size_t n = std::min<std::size_t>(left, 1 + pieces() % 150);
      std::vector<std::int16_t> out(n);
      chip.generate(out.data(), n);
      for (std::size_t i = 0; i < n; ++i) {
        const std::int16_t expect = ref.sample();
        if (out[i] != expect) {
          ADD_FAILURE() << "sample " << all.size() + i << ": " << out[i] << ", the model " << expect;
          return all;
        }
      }
      all.insert(all.end(), out.begin(), out.end());
      left -= n;
    }
  }
  return all;
}

// Script building blocks.
struct Writer {
  Script s;
  void w(int reg, int value, std::size_t samples = 0) { s.push_back({reg, std::uint8_t(value), samples}); }
  void wait(std::size_t samples) { s.push_back({-1, 0, samples}); }
  // An instrument on channel ch: 20, 40, 60, 80, E0 of modulator then
  // carrier, and C0.
  void voice(int ch, const std::array<int, 11>& v) {
    const int m = 8 * (ch / 3) + ch % 3, c = m + 3;
    const int regs[11] = {0x20 + m, 0x20 + c, 0x40 + m, 0x40 + c, 0x60 + m, 0x60 + c,
                          0x80 + m, 0x80 + c, 0xE0 + m, 0xE0 + c, 0xC0 + ch};
    for (int i = 0; i < 11; ++i) w(regs[i], v[std::size_t(i)]);
  }
  void key(int ch, int fnum, int block, bool on, std::size_t samples) {
    w(0xA0 + ch, fnum & 0xFF);
    w(0xB0 + ch, (on ? 0x20 : 0) | (block << 2) | (fnum >> 8), samples);
  }
};

Script every_waveform_and_feedback() {
  Writer x;
  x.w(0x01, 0x20);
  for (int ch = 0; ch < 9; ++ch)
    x.voice(ch, {0x21 + ch % 2, 0x21, 0x10 + ch, 0x00, 0xF2, 0xF3, 0x24, 0x25, ch % 4, (ch + 1) % 4,
                 (ch % 8) << 1 | (ch / 8)});
  for (int round = 0; round < 4; ++round)
    for (int ch = 0; ch < 9; ++ch) x.key(ch, 0x120 + 37 * ch + 11 * round, 2 + (ch + round) % 5, true, 700);
  x.wait(3000);
  return x.s;
}

Script rhythm_mode() {
  Writer x;
  const int setup[][2] = {{0x01, 0x20}, {0xA6, 0x38}, {0xB6, 0x09}, {0x50, 0x0B}, {0xC6, 0x0E}, {0x70, 0xA8},
                          {0x90, 0x4C}, {0x30, 0x00}, {0x53, 0x04}, {0x73, 0xD6}, {0x93, 0x4F}, {0x33, 0x00},
                          {0xA7, 0x03}, {0xB7, 0x0A}, {0x51, 0x0D}, {0xC7, 0x01}, {0x71, 0xFA}, {0x91, 0x8C},
                          {0x31, 0x01}, {0xA8, 0x57}, {0xB8, 0x09}, {0x52, 0x00}, {0xC8, 0x01}, {0x72, 0xF7},
                          {0x92, 0xB5}, {0x32, 0x04}, {0x54, 0x07}, {0x74, 0xF8}, {0x94, 0x47}, {0x34, 0x0C},
                          {0x55, 0x0D}, {0x75, 0xF5}, {0x95, 0xA5}, {0x35, 0x01}, {0xF1, 0x01}, {0xF4, 0x02}};
  for (const auto& w : setup) x.w(w[0], w[1]);
  for (int ch = 0; ch < 6; ++ch) x.voice(ch, {0x31, 0x21, 0x16, 0x04, 0x73, 0xA0, 0x8E, 0x9E, 0, 1, 0x0E});
  for (int ch = 0; ch < 6; ++ch) x.key(ch, 0x200 + 40 * ch, 4, true, 0);
  const int keys[] = {0x30, 0x28, 0x24, 0x22, 0x21, 0x3F, 0x20, 0x35, 0x2A, 0x3F};
  for (int k : keys) x.w(0xBD, k, 1900);
  x.w(0xBD, 0x00, 2500);  // rhythm off: channels 6-8 melodic again, with their operators' state
  x.key(7, 0x180, 3, true, 1200);
  x.key(8, 0x1C0, 3, true, 1200);
  x.w(0xBD, 0x3F, 3000);
  return x.s;
}

Script tremolo_and_vibrato_depths() {
  Writer x;
  x.w(0x01, 0x20);
  for (int ch = 0; ch < 9; ++ch)
    x.voice(ch, {0xE1 - (ch % 3) * 0x40, 0xC1 + (ch % 2) * 0x20, 0x18, 0x00, 0xF0, 0xF0, 0x00, 0x00, 0, 0,
                 ch % 2 ? 1 : 8});
  for (int ch = 0; ch < 9; ++ch) x.key(ch, 0x2A0 + 20 * ch, 3 + ch % 4, true, 0);
  for (int bd : {0x00, 0x80, 0x40, 0xC0}) x.w(0xBD, bd, 14000);  // a whole tremolo cycle each, two of vibrato
  return x.s;
}

Script key_offs_in_every_stage() {
  Writer x;
  x.w(0x01, 0x20);
  for (int ch = 0; ch < 9; ++ch)  // slow to fast rates, sustaining or not, key scaling on some
    x.voice(ch, {0x01 | (ch % 2) << 5 | (ch % 3 == 0) << 4, 0x21 | (ch % 2) << 4, 0x1F, 0x00, 0x11 * (ch + 6),
                 0x10 * (ch + 4) + 15 - ch, 0x13 * ch, 0x11 * ch + 1, 0, 0, 0x06});
  for (int round = 0; round < 6; ++round) {
    for (int ch = 0; ch < 9; ++ch) x.key(ch, 0x150 + 29 * ch, 1 + (ch + round) % 7, true, 37 * (round + 1));
    for (int ch = 0; ch < 9; ++ch) x.key(ch, 0x150 + 29 * ch, 1 + (ch + round) % 7, false, 23 * (ch + 1));
  }
  x.w(0x08, 0x40, 2000);  // note select moves the key scale numbers
  for (int ch = 0; ch < 9; ++ch) x.key(ch, 0x3FF - 40 * ch, 7 - ch % 3, true, 300);
  x.wait(9000);  // long releases run out
  return x.s;
}

Script timer_writes() {
  Writer x;
  x.w(0x01, 0x20);
  x.voice(0, {0x21, 0x21, 0x10, 0x00, 0xF4, 0xF4, 0x55, 0x55, 1, 2, 0x0C});
  x.key(0, 0x244, 4, true, 500);
  const int timers[][2] = {{0x02, 0xC0}, {0x03, 0x10}, {0x04, 0x03}, {0x04, 0x60},
                           {0x04, 0x80}, {0x02, 0x00}, {0x04, 0x01}};
  for (const auto& t : timers) x.w(t[0], t[1], 331);
  x.key(0, 0x244, 4, false, 3000);
  return x.s;
}

Script idle_and_waking() {
  Writer x;
  x.w(0x01, 0x20);
  for (int ch = 0; ch < 9; ++ch)
    x.voice(ch, {0x21, 0x21, 0x00, 0x00, 0xF4, 0xF4, 0x0F, 0x0F, 0, 0, ch % 2 ? 0x0B : 0});
  for (int ch = 0; ch < 9; ++ch) x.key(ch, 0x31 * (ch + 1), 1 + ch % 3, true, 0);
  x.wait(3000);
  for (int ch = 0; ch < 9; ++ch) {  // key off, F-number 0: the phases stop where they are
    x.w(0xB0 + ch, 0x00);
    x.w(0xA0 + ch, 0x00);
    x.w(0xC0 + ch, 0x00);
  }
  x.wait(22000);
  for (int ch = 0; ch < 9; ch += 2) x.key(ch, 0x44, 3, true, 0);
  x.wait(5000);
  return x.s;
}

Script anything(unsigned seed) {
  std::mt19937 rng(seed);
  Writer x;
  x.w(0x01, 0x20);
  for (int reg = 0x20; reg < 0xA0; ++reg) x.w(reg, int(rng() & 0xFF));
  for (int round = 0; round < 400; ++round) {
    const int writes = int(rng() % 6);
    for (int k = 0; k < writes; ++k) {
      int reg = int(rng() % 256), v = int(rng() & 0xFF);
      if (rng() % 3) reg = 0xA0 + int(rng() % 0x20);  // mostly frequencies, keys, rhythm and connection
      if (reg >= 0x40 && reg <= 0x55) v &= 0xCF;      // mostly audible
      x.w(reg, v);
    }
    x.wait(1 + rng() % (round % 10 ? 200 : 3000));
  }
  return x.s;
}

struct Case {
  const char* name;
  std::function<Script()> script;
};

const Case kCases[] = {
    {"every waveform and feedback", every_waveform_and_feedback},
    {"rhythm mode, on and off", rhythm_mode},
    {"tremolo and vibrato depths", tremolo_and_vibrato_depths},
    {"key-offs and key-ons in every stage", key_offs_in_every_stage},
    {"timer writes", timer_writes},
    {"an idle chip waking up", idle_and_waking},
    {"anything (seed 1)", [] { return anything(1); }},
    {"anything (seed 2)", [] { return anything(2); }},
};

TEST(Opl2RenderPaths, EachFormAgreesWithThePlainModelOnEveryKindOfTrace) {
  for (opl2::RenderPath path : paths_here()) {
    SCOPED_TRACE(path_name(path));
    PathScope scope(path);
    ASSERT_TRUE(scope.ok());
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.name);
      const std::vector<std::int16_t> s = run_against_model(c.script());
      ASSERT_FALSE(HasFailure());
      int loud = 0;
      for (std::int16_t v : s) loud += std::abs(v) > 500;
      EXPECT_GT(loud, int(s.size() / 20)) << "the comparison was of sound, not of silence";
    }
  }
}

// The forms against each other, byte for byte, where there are several.
TEST(Opl2RenderPaths, ThePortableFormGivesTheSameBytes) {
  const std::vector<opl2::RenderPath> paths = paths_here();
  if (paths.size() < 2) GTEST_SKIP() << "this processor runs only the portable form";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto render = [&](opl2::RenderPath path) {
      PathScope scope(path);
      opl2::Chip chip;
      std::vector<std::int16_t> out;
      for (const Step& s : c.script()) {
        if (s.reg >= 0) chip.write(s.reg, s.value);
        const std::size_t at = out.size();
        out.resize(at + s.samples);
        chip.generate(out.data() + at, s.samples);
      }
      return out;
    };
    const std::vector<std::int16_t> portable = render(opl2::RenderPath::portable);
    for (opl2::RenderPath path : paths) EXPECT_EQ(portable, render(path)) << path_name(path);
  }
}

TEST(Opl2RenderPaths, APathTheProcessorLacksIsRefused) {
  const opl2::RenderPath was = opl2::render_path();
  EXPECT_TRUE(opl2::render_path_available(opl2::RenderPath::portable));
  EXPECT_TRUE(opl2::set_render_path(opl2::RenderPath::portable));
  EXPECT_EQ(opl2::render_path(), opl2::RenderPath::portable);
  for (opl2::RenderPath path : {opl2::RenderPath::avx2, opl2::RenderPath::avx512}) {
    SCOPED_TRACE(path_name(path));
    ASSERT_TRUE(opl2::set_render_path(opl2::RenderPath::portable));
    const bool there = opl2::render_path_available(path);
    EXPECT_EQ(opl2::set_render_path(path), there);
    EXPECT_EQ(opl2::render_path(), there ? path : opl2::RenderPath::portable);
  }
  opl2::set_render_path(was);
}

}  // namespace
