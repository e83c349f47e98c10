#include "pc/bios/bios_keys.h"

namespace kova {

namespace {

enum class Kind : std::uint8_t {
  kPlain,   // the shift state picks a column
  kLetter,  // Caps Lock inverts Shift
  kKeypad,  // Num Lock inverts Shift: shift column = the digit
};

struct KeyWords {
  std::uint16_t normal, shift, ctrl, alt;
  Kind kind = Kind::kPlain;
};

constexpr KeyWords L(std::uint16_t n, std::uint16_t s, std::uint16_t c, std::uint16_t a) {
  return {n, s, c, a, Kind::kLetter};
}
constexpr KeyWords K(std::uint16_t n, std::uint16_t s, std::uint16_t c) { return {n, s, c, 0, Kind::kKeypad}; }
constexpr KeyWords F(int i) {  // F1 to F10
  return {std::uint16_t((0x3B + i) << 8), std::uint16_t((0x54 + i) << 8), std::uint16_t((0x5E + i) << 8),
          std::uint16_t((0x68 + i) << 8)};
}

// Set-1 make codes 0x00 to 0x58; shift, lock and unused codes are all zero.
constexpr KeyWords kKeys[0x59] = {
    {},
    {0x011B, 0x011B, 0x011B, 0x0100},   // 01 Esc
    {0x0231, 0x0221, 0, 0x7800},        // 02 1 !
    {0x0332, 0x0340, 0x0300, 0x7900},   // 03 2 @
    {0x0433, 0x0423, 0, 0x7A00},        // 04 3 #
    {0x0534, 0x0524, 0, 0x7B00},        // 05 4 $
    {0x0635, 0x0625, 0, 0x7C00},        // 06 5 %
    {0x0736, 0x075E, 0x071E, 0x7D00},   // 07 6 ^
    {0x0837, 0x0826, 0, 0x7E00},        // 08 7 &
    {0x0938, 0x092A, 0, 0x7F00},        // 09 8 *
    {0x0A39, 0x0A28, 0, 0x8000},        // 0A 9 (
    {0x0B30, 0x0B29, 0, 0x8100},        // 0B 0 )
    {0x0C2D, 0x0C5F, 0x0C1F, 0x8200},   // 0C - _
    {0x0D3D, 0x0D2B, 0, 0x8300},        // 0D = +
    {0x0E08, 0x0E08, 0x0E7F, 0x0E00},   // 0E Backspace
    {0x0F09, 0x0F00, 0x9400, 0xA500},   // 0F Tab
    L(0x1071, 0x1051, 0x1011, 0x1000),  // 10 q
    L(0x1177, 0x1157, 0x1117, 0x1100),  // 11 w
    L(0x1265, 0x1245, 0x1205, 0x1200),  // 12 e
    L(0x1372, 0x1352, 0x1312, 0x1300),  // 13 r
    L(0x1474, 0x1454, 0x1414, 0x1400),  // 14 t
    L(0x1579, 0x1559, 0x1519, 0x1500),  // 15 y
    L(0x1675, 0x1655, 0x1615, 0x1600),  // 16 u
    L(0x1769, 0x1749, 0x1709, 0x1700),  // 17 i
    L(0x186F, 0x184F, 0x180F, 0x1800),  // 18 o
    L(0x1970, 0x1950, 0x1910, 0x1900),  // 19 p
    {0x1A5B, 0x1A7B, 0x1A1B, 0x1A00},   // 1A [ {
    {0x1B5D, 0x1B7D, 0x1B1D, 0x1B00},   // 1B ] }
    {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},   // 1C Enter
    {},                                 // 1D Ctrl
    L(0x1E61, 0x1E41, 0x1E01, 0x1E00),  // 1E a
    L(0x1F73, 0x1F53, 0x1F13, 0x1F00),  // 1F s
    L(0x2064, 0x2044, 0x2004, 0x2000),  // 20 d
    L(0x2166, 0x2146, 0x2106, 0x2100),  // 21 f
    L(0x2267, 0x2247, 0x2207, 0x2200),  // 22 g
    L(0x2368, 0x2348, 0x2308, 0x2300),  // 23 h
    L(0x246A, 0x244A, 0x240A, 0x2400),  // 24 j
    L(0x256B, 0x254B, 0x250B, 0x2500),  // 25 k
    L(0x266C, 0x264C, 0x260C, 0x2600),  // 26 l
    {0x273B, 0x273A, 0, 0x2700},        // 27 ; :
    {0x2827, 0x2822, 0, 0x2800},        // 28 ' "
    {0x2960, 0x297E, 0, 0x2900},        // 29 ` ~
    {},                                 // 2A left Shift
    {0x2B5C, 0x2B7C, 0x2B1C, 0x2B00},   // 2B \ |
    L(0x2C7A, 0x2C5A, 0x2C1A, 0x2C00),  // 2C z
    L(0x2D78, 0x2D58, 0x2D18, 0x2D00),  // 2D x
    L(0x2E63, 0x2E43, 0x2E03, 0x2E00),  // 2E c
    L(0x2F76, 0x2F56, 0x2F16, 0x2F00),  // 2F v
    L(0x3062, 0x3042, 0x3002, 0x3000),  // 30 b
    L(0x316E, 0x314E, 0x310E, 0x3100),  // 31 n
    L(0x326D, 0x324D, 0x320D, 0x3200),  // 32 m
    {0x332C, 0x333C, 0, 0x3300},        // 33 , <
    {0x342E, 0x343E, 0, 0x3400},        // 34 . >
    {0x352F, 0x353F, 0, 0x3500},        // 35 / ?
    {},                                 // 36 right Shift
    {0x372A, 0x372A, 0x9600, 0x3700},   // 37 keypad *
    {},                                 // 38 Alt
    {0x3920, 0x3920, 0x3920, 0x3920},   // 39 Space
    {},                                 // 3A Caps Lock
    F(0),
    F(1),
    F(2),
    F(3),
    F(4),
    F(5),
    F(6),
    F(7),
    F(8),
    F(9),                              // 3B-44 F1-F10
    {},                                // 45 Num Lock
    {},                                // 46 Scroll Lock
    K(0x4700, 0x4737, 0x7700),         // 47 keypad 7 / Home
    K(0x4800, 0x4838, 0x8D00),         // 48 keypad 8 / Up
    K(0x4900, 0x4939, 0x8400),         // 49 keypad 9 / Page Up
    {0x4A2D, 0x4A2D, 0x8E00, 0x4A00},  // 4A keypad -
    K(0x4B00, 0x4B34, 0x7300),         // 4B keypad 4 / Left
    K(0x4C00, 0x4C35, 0x8F00),         // 4C keypad 5
    K(0x4D00, 0x4D36, 0x7400),         // 4D keypad 6 / Right
    {0x4E2B, 0x4E2B, 0x9000, 0x4E00},  // 4E keypad +
    K(0x4F00, 0x4F31, 0x7500),         // 4F keypad 1 / End
    K(0x5000, 0x5032, 0x9100),         // 50 keypad 2 / Down
    K(0x5100, 0x5133, 0x7600),         // 51 keypad 3 / Page Down
    K(0x5200, 0x5230, 0x9200),         // 52 keypad 0 / Insert
    K(0x5300, 0x532E, 0x9300),         // 53 keypad . / Delete
    {},
    {},                                // 54 SysRq, 55
    {0x565C, 0x567C, 0, 0},            // 56 the 102nd key: \ |
    {0x8500, 0x8700, 0x8900, 0x8B00},  // 57 F11
    {0x8600, 0x8800, 0x8A00, 0x8C00},  // 58 F12
};

bool held(std::uint8_t flags, std::uint8_t bits) { return (flags & bits) != 0; }

// The grey keys after an E0 prefix.
std::uint16_t grey_key_word(std::uint8_t make, std::uint8_t flags) {
  const bool alt = held(flags, shift::kAlt), ctrl = held(flags, shift::kCtrl);
  if (make == 0x1C) return alt ? 0xA600 : ctrl ? 0xE00A : 0xE00D;  // keypad Enter
  if (make == 0x35) return alt ? 0xA400 : ctrl ? 0x9500 : 0xE02F;  // keypad /
  // The separate cursor block: the keypad's codes marked E0; Alt gives its own.
  const bool cursor_block = make >= 0x47 && make <= 0x53 && make != 0x4A && make != 0x4C && make != 0x4E;
  if (!cursor_block) return 0;
  if (alt) return std::uint16_t((make + 0x50) << 8);
  std::uint16_t word = ctrl ? kKeys[make].ctrl : kKeys[make].normal;
  return std::uint16_t((word & 0xFF00) | 0xE0);
}

}  // namespace

std::uint16_t bios_key_word(std::uint8_t make, bool e0, std::uint8_t flags) {
  if (e0) return grey_key_word(make, flags);
  if (make >= sizeof kKeys / sizeof kKeys[0]) return 0;
  const KeyWords& k = kKeys[make];
  if (held(flags, shift::kAlt)) return k.alt;
  if (held(flags, shift::kCtrl)) return k.ctrl;
  bool shifted = held(flags, shift::kLeftShift | shift::kRightShift);
  if (k.kind == Kind::kLetter && held(flags, shift::kCapsLock)) shifted = !shifted;
  if (k.kind == Kind::kKeypad && held(flags, shift::kNumLock)) shifted = !shifted;
  return shifted ? k.shift : k.normal;
}

int keypad_digit(std::uint8_t make, bool e0) {
  if (e0 || make >= sizeof kKeys / sizeof kKeys[0] || kKeys[make].kind != Kind::kKeypad) return -1;
  int c = kKeys[make].shift & 0xFF;
  return c >= '0' && c <= '9' ? c - '0' : -1;
}

std::uint16_t standard_key_word(std::uint16_t word) {
  std::uint8_t scan = std::uint8_t(word >> 8), ascii = std::uint8_t(word);
  if (scan == 0xE0) return std::uint16_t(((ascii == 0x2F ? 0x35 : 0x1C) << 8) | ascii);
  if (ascii == 0xE0 && scan != 0) return std::uint16_t(scan << 8);
  return word;
}

}  // namespace kova
