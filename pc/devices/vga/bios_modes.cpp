// The video BIOS mode sets: the register values of the standard IBM VGA
// modes 13h (320x200 in 256 colours, chain-4, 70 Hz) and 3 (80x25 colour
// text, 9-dot characters at 28 MHz, 70 Hz), the default colour tables, and
// cleared video memory.
#include <algorithm>

#include "pc/devices/vga/vga.h"
#include "pc/memory/memory.h"

namespace kova {

namespace {

struct ModeTable {
  std::uint8_t misc;
  std::uint8_t seq[vga::Sequencer::kCount];
  std::uint8_t crtc[vga::Crtc::kCount];
  std::uint8_t gc[vga::Graphics::kCount];
  std::uint8_t attr[vga::Attribute::kCount];
};

constexpr ModeTable kMode13{
    0x63,
    {0x03, 0x01, 0x0F, 0x00, 0x0E},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
     0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00},
};

constexpr ModeTable kMode3{
    0x67,
    {0x03, 0x00, 0x03, 0x00, 0x02},
    {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
     0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00},
};

// The 256-colour default: the 16 CGA colours, a 16-step grey ramp, then 9
// rings of 24 hues (three intensities, each at three saturations), then 8
// blacks.
void default_256_palette(std::uint8_t* dac) {
  static constexpr std::uint8_t kCga[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                               {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                               {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                               {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  static constexpr std::uint8_t kGrey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  static constexpr std::uint8_t kRings[9][2] = {{63, 0},  {63, 31}, {63, 45}, {28, 0}, {28, 14},
                                                {28, 20}, {16, 0},  {16, 8},  {16, 11}};
  int n = 0;
  auto put = [&](int r, int g, int b) {
    dac[n * 3] = std::uint8_t(r);
    dac[n * 3 + 1] = std::uint8_t(g);
    dac[n * 3 + 2] = std::uint8_t(b);
    ++n;
  };
  for (const auto& c : kCga) put(c[0], c[1], c[2]);
  for (std::uint8_t g : kGrey) put(g, g, g);
  for (const auto& ring : kRings) {
    int high = ring[0], low = ring[1];
    int l[5];
    for (int k = 0; k < 5; ++k) l[k] = low + (high - low) * k / 4;
    // From blue through magenta, red, yellow, green and cyan back to blue.
    for (int k = 0; k < 4; ++k) put(l[k], l[0], l[4]);
    for (int k = 4; k > 0; --k) put(l[4], l[0], l[k]);
    for (int k = 0; k < 4; ++k) put(l[4], l[k], l[0]);
    for (int k = 4; k > 0; --k) put(l[k], l[4], l[0]);
    for (int k = 0; k < 4; ++k) put(l[0], l[4], l[k]);
    for (int k = 4; k > 0; --k) put(l[0], l[k], l[4]);
  }
  while (n < 256) put(0, 0, 0);
}

// The text modes' 64 EGA colours: bits 2-0 give red, green, blue at 2/3,
// bits 5-3 add 1/3 of each.
void default_ega_palette(std::uint8_t* dac) {
  for (int i = 0; i < 256; ++i) {
    bool on = i < 64;
    dac[i * 3] = on ? std::uint8_t(((i >> 2) & 1) * 42 + ((i >> 5) & 1) * 21) : 0;
    dac[i * 3 + 1] = on ? std::uint8_t(((i >> 1) & 1) * 42 + ((i >> 4) & 1) * 21) : 0;
    dac[i * 3 + 2] = on ? std::uint8_t((i & 1) * 42 + ((i >> 3) & 1) * 21) : 0;
  }
}

}  // namespace

bool Vga::set_mode(std::uint8_t mode) {
  const ModeTable* table = mode == 0x13 ? &kMode13 : mode == 0x03 ? &kMode3 : nullptr;
  if (!table) return false;
  misc_.value = table->misc;
  std::copy(std::begin(table->seq), std::end(table->seq), seq_.regs.begin());
  std::copy(std::begin(table->crtc), std::end(table->crtc), crtc_.regs.begin());
  std::copy(std::begin(table->gc), std::end(table->gc), gc_.regs.begin());
  std::copy(std::begin(table->attr), std::end(table->attr), attr_.regs.begin());
  attr_.index = 0x20;  // palette back to the display
  attr_.data_next = false;
  dac_.pel_mask = 0xFF;
  dac_.write_index = dac_.read_index = dac_.component = 0;
  dac_.reading = false;
  if (mode == 0x13) default_256_palette(dac_.levels.data());
  else default_ega_palette(dac_.levels.data());
  rgb_table_dirty_ = true;
  update_write_path();
  retime();

  std::fill(vram_.begin(), vram_.end(), 0u);
  if (mode == 0x03) {
    // Text memory at B8000 is ordinary RAM here: blanks in light grey on black.
    Memory& mem = memory_;
    for (std::uint32_t a = 0xB8000; a < 0xC0000; a += 2) mem.write16(a, 0x0720);
  }
  return true;
}

}  // namespace kova
