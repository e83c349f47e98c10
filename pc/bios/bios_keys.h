#pragma once
// What the BIOS's keyboard interrupt makes of the keyboard's set-1 codes: the
// shift state it keeps in the data area (0040:0017, 0040:0018, 0040:0096) and
// the word it puts into the key buffer for each key (scan code in the high
// byte, character in the low byte), for a US 101/102-key keyboard.
//
// Words follow the AT BIOS: the grey keys of the enhanced keyboard (the
// separate arrows, Home, End, Page Up/Down, Insert, Delete) carry 0xE0 where a
// character would be, keypad Enter and keypad / carry 0xE0 as their scan code,
// F11 and F12 give 0x85 and 0x86, and shifted, Ctrl and Alt combinations give
// the BIOS's own scan codes (Shift+F1 0x54, Ctrl+Left 0x73, Alt+A 0x1E00 ...).
#include <cstdint>

namespace kova {

namespace bda {
inline constexpr std::uint32_t kShiftFlags = 0x417;      // bit 0 right Shift, 1 left Shift, 2 Ctrl, 3 Alt,
                                                         // 4-7 Scroll, Num, Caps Lock and Insert active
inline constexpr std::uint32_t kShiftFlags2 = 0x418;     // bit 0 left Ctrl, 1 left Alt, 4-7 Scroll, Num,
                                                         // Caps Lock and Insert held down
inline constexpr std::uint32_t kKeyboardStatus = 0x496;  // bit 1 last code was E0, 2 right Ctrl,
                                                         // 3 right Alt, 4 a 101/102-key keyboard
}  // namespace bda

namespace shift {
inline constexpr std::uint8_t kRightShift = 0x01, kLeftShift = 0x02, kCtrl = 0x04, kAlt = 0x08;
inline constexpr std::uint8_t kScrollLock = 0x10, kNumLock = 0x20, kCapsLock = 0x40, kInsert = 0x80;
}  // namespace shift

// The buffer word for a key's make code (`e0`: it came after an E0 prefix)
// in the shift state `flags` (0040:0017's bits); 0 when the BIOS stores
// nothing for that combination. Shift keys and lock keys themselves give 0.
std::uint16_t bios_key_word(std::uint8_t make, bool e0, std::uint8_t flags);

// A keypad digit key's value (0-9) when Alt is held, for entering a
// character by its code; -1 for other keys.
int keypad_digit(std::uint8_t make, bool e0);

// What int 16h's original functions (AH=00h/01h) return for a buffered word:
// the E0 marker of the grey keys becomes 00, keypad Enter and / get their
// main keys' scan codes. The enhanced functions (10h/11h) return the word as
// it is.
std::uint16_t standard_key_word(std::uint16_t word);

}  // namespace kova
