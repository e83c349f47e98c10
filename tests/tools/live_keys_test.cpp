// Host keys as the PC gets them: each host key, with Shift, Ctrl, Alt and the
// lock keys as the host holds them, goes through the keyboard controller and
// the BIOS's keyboard interrupt into the key buffer, where a program reads
// it with int 16h.
#include <gtest/gtest.h>

#include <initializer_list>

#include "pc/bios/bios_keys.h"
#include "pc/pc.h"

#if KOVA_HAVE_SDL2
#include "tools/live_keys.h"

using namespace kova;

namespace {

struct KeyCase {
  const char* what;
  std::initializer_list<SDL_Scancode> held;  // pressed first, released after
  SDL_Scancode key;
  std::uint16_t host_locks;  // KMOD_NUM / KMOD_CAPS as the host has them
  std::uint16_t enhanced;    // int 16h AH=10h
  std::uint16_t standard;    // int 16h AH=00h
};

constexpr SDL_Scancode kShift = SDL_SCANCODE_LSHIFT, kCtrl = SDL_SCANCODE_LCTRL, kAlt = SDL_SCANCODE_LALT;

const KeyCase kCases[] = {
    {"a", {}, SDL_SCANCODE_A, 0, 0x1E61, 0x1E61},
    {"Shift+A", {kShift}, SDL_SCANCODE_A, 0, 0x1E41, 0x1E41},
    {"right Shift+Z", {SDL_SCANCODE_RSHIFT}, SDL_SCANCODE_Z, 0, 0x2C5A, 0x2C5A},
    {"Ctrl+C", {kCtrl}, SDL_SCANCODE_C, 0, 0x2E03, 0x2E03},
    {"right Ctrl+A", {SDL_SCANCODE_RCTRL}, SDL_SCANCODE_A, 0, 0x1E01, 0x1E01},
    {"Alt+X", {kAlt}, SDL_SCANCODE_X, 0, 0x2D00, 0x2D00},
    {"Caps Lock a", {}, SDL_SCANCODE_A, KMOD_CAPS, 0x1E41, 0x1E41},
    {"Caps Lock Shift+a", {kShift}, SDL_SCANCODE_A, KMOD_CAPS, 0x1E61, 0x1E61},
    {"Caps Lock 1", {}, SDL_SCANCODE_1, KMOD_CAPS, 0x0231, 0x0231},
    {"Shift+1", {kShift}, SDL_SCANCODE_1, 0, 0x0221, 0x0221},
    {"Shift+2", {kShift}, SDL_SCANCODE_2, 0, 0x0340, 0x0340},
    {"Ctrl+2", {kCtrl}, SDL_SCANCODE_2, 0, 0x0300, 0x0300},
    {"Alt+0", {kAlt}, SDL_SCANCODE_0, 0, 0x8100, 0x8100},
    {"Shift+;", {kShift}, SDL_SCANCODE_SEMICOLON, 0, 0x273A, 0x273A},
    {"'", {}, SDL_SCANCODE_APOSTROPHE, 0, 0x2827, 0x2827},
    {"`", {}, SDL_SCANCODE_GRAVE, 0, 0x2960, 0x2960},
    {"Shift+/", {kShift}, SDL_SCANCODE_SLASH, 0, 0x353F, 0x353F},
    {"\\", {}, SDL_SCANCODE_BACKSLASH, 0, 0x2B5C, 0x2B5C},
    {"Ctrl+-", {kCtrl}, SDL_SCANCODE_MINUS, 0, 0x0C1F, 0x0C1F},
    {"Shift+=", {kShift}, SDL_SCANCODE_EQUALS, 0, 0x0D2B, 0x0D2B},
    {"[", {}, SDL_SCANCODE_LEFTBRACKET, 0, 0x1A5B, 0x1A5B},
    {"Space", {}, SDL_SCANCODE_SPACE, 0, 0x3920, 0x3920},
    {"Enter", {}, SDL_SCANCODE_RETURN, 0, 0x1C0D, 0x1C0D},
    {"Ctrl+Enter", {kCtrl}, SDL_SCANCODE_RETURN, 0, 0x1C0A, 0x1C0A},
    {"Esc", {}, SDL_SCANCODE_ESCAPE, 0, 0x011B, 0x011B},
    {"Backspace", {}, SDL_SCANCODE_BACKSPACE, 0, 0x0E08, 0x0E08},
    {"Ctrl+Backspace", {kCtrl}, SDL_SCANCODE_BACKSPACE, 0, 0x0E7F, 0x0E7F},
    {"Tab", {}, SDL_SCANCODE_TAB, 0, 0x0F09, 0x0F09},
    {"Shift+Tab", {kShift}, SDL_SCANCODE_TAB, 0, 0x0F00, 0x0F00},
    {"Left", {}, SDL_SCANCODE_LEFT, 0, 0x4BE0, 0x4B00},
    {"Right", {}, SDL_SCANCODE_RIGHT, 0, 0x4DE0, 0x4D00},
    {"Up", {}, SDL_SCANCODE_UP, 0, 0x48E0, 0x4800},
    {"Down", {}, SDL_SCANCODE_DOWN, 0, 0x50E0, 0x5000},
    {"Shift+Up", {kShift}, SDL_SCANCODE_UP, 0, 0x48E0, 0x4800},
    {"Ctrl+Left", {kCtrl}, SDL_SCANCODE_LEFT, 0, 0x73E0, 0x7300},
    {"Alt+Left", {kAlt}, SDL_SCANCODE_LEFT, 0, 0x9B00, 0x9B00},
    {"Home", {}, SDL_SCANCODE_HOME, 0, 0x47E0, 0x4700},
    {"End", {}, SDL_SCANCODE_END, 0, 0x4FE0, 0x4F00},
    {"Page Up", {}, SDL_SCANCODE_PAGEUP, 0, 0x49E0, 0x4900},
    {"Page Down", {}, SDL_SCANCODE_PAGEDOWN, 0, 0x51E0, 0x5100},
    {"Ctrl+Page Down", {kCtrl}, SDL_SCANCODE_PAGEDOWN, 0, 0x76E0, 0x7600},
    {"Insert", {}, SDL_SCANCODE_INSERT, 0, 0x52E0, 0x5200},
    {"Delete", {}, SDL_SCANCODE_DELETE, 0, 0x53E0, 0x5300},
    {"F1", {}, SDL_SCANCODE_F1, 0, 0x3B00, 0x3B00},
    {"Shift+F1", {kShift}, SDL_SCANCODE_F1, 0, 0x5400, 0x5400},
    {"Ctrl+F5", {kCtrl}, SDL_SCANCODE_F5, 0, 0x6200, 0x6200},
    {"Alt+F10", {kAlt}, SDL_SCANCODE_F10, 0, 0x7100, 0x7100},
    {"F11", {}, SDL_SCANCODE_F11, 0, 0x8500, 0x8500},
    {"F12", {}, SDL_SCANCODE_F12, 0, 0x8600, 0x8600},
    {"Shift+F12", {kShift}, SDL_SCANCODE_F12, 0, 0x8800, 0x8800},
    {"keypad 8", {}, SDL_SCANCODE_KP_8, 0, 0x4800, 0x4800},
    {"Num Lock keypad 8", {}, SDL_SCANCODE_KP_8, KMOD_NUM, 0x4838, 0x4838},
    {"Num Lock Shift+keypad 8", {kShift}, SDL_SCANCODE_KP_8, KMOD_NUM, 0x4800, 0x4800},
    {"Ctrl+keypad 4", {kCtrl}, SDL_SCANCODE_KP_4, 0, 0x7300, 0x7300},
    {"keypad 5", {}, SDL_SCANCODE_KP_5, 0, 0x4C00, 0x4C00},
    {"Num Lock keypad .", {}, SDL_SCANCODE_KP_PERIOD, KMOD_NUM, 0x532E, 0x532E},
    {"keypad *", {}, SDL_SCANCODE_KP_MULTIPLY, 0, 0x372A, 0x372A},
    {"keypad -", {}, SDL_SCANCODE_KP_MINUS, 0, 0x4A2D, 0x4A2D},
    {"keypad +", {}, SDL_SCANCODE_KP_PLUS, 0, 0x4E2B, 0x4E2B},
    {"keypad Enter", {}, SDL_SCANCODE_KP_ENTER, 0, 0xE00D, 0x1C0D},
    {"keypad /", {}, SDL_SCANCODE_KP_DIVIDE, 0, 0xE02F, 0x352F},
    {"Alt, keypad 6 5", {kAlt}, SDL_SCANCODE_UNKNOWN, KMOD_NUM, 0x0041, 0x0041},
};

// Presses the case's keys in order and releases them, as a person types.
void type(tools::LiveKeys& keys, const KeyCase& c) {
  for (SDL_Scancode h : c.held) keys.key(h, true, false, c.host_locks);
  if (c.key == SDL_SCANCODE_UNKNOWN) {  // a character by its code: Alt held, 6 and 5 on the keypad
    for (SDL_Scancode k : {SDL_SCANCODE_KP_6, SDL_SCANCODE_KP_5}) {
      keys.key(k, true, false, c.host_locks);
      keys.key(k, false, false, c.host_locks);
    }
  } else {
    keys.key(c.key, true, false, c.host_locks);
    keys.key(c.key, false, false, c.host_locks);
  }
  for (SDL_Scancode h : c.held) keys.key(h, false, false, c.host_locks);
}

TEST(LiveKeys, EveryKeyReachesTheBiosBufferAsOnThePc) {
  Pc pc;
  Machine& m = pc.machine();
  tools::LiveKeys keys([&m](std::uint8_t code) { m.keyboard().send_now(code); });
  // One PC for all of them, in order: a shift or lock state left behind by
  // one case would show in the next.
  for (const KeyCase& c : kCases) {
    SCOPED_TRACE(c.what);
    type(keys, c);
    m.run_until(m.now() + ticks_from_ms(30));
    ASSERT_EQ(pc.bios().keys_buffered(), 1);
    Regs r;
    r.ax = 0x1100;  // enhanced status: the word as stored, left in the buffer
    m.int86(0x16, r);
    EXPECT_EQ(r.ax, c.enhanced);
    r.ax = 0x0000;  // the original read: the same key in its older form
    m.int86(0x16, r);
    EXPECT_EQ(r.ax, c.standard);
  }
  // Shift state after everything is released: the host's lock state, and
  // insert mode, which Insert turned on.
  Regs r;
  r.ax = 0x0200;
  m.int86(0x16, r);
  EXPECT_EQ(r.al(), shift::kNumLock | shift::kInsert);
}

TEST(LiveKeys, LockKeysToggleOncePerPressAndKeysRepeatWhileHeld) {
  Pc pc;
  Machine& m = pc.machine();
  tools::LiveKeys keys([&m](std::uint8_t code) { m.keyboard().send_now(code); });
  keys.key(SDL_SCANCODE_CAPSLOCK, true, false, KMOD_CAPS);
  keys.key(SDL_SCANCODE_CAPSLOCK, true, true, KMOD_CAPS);  // held: the host repeats it
  keys.key(SDL_SCANCODE_CAPSLOCK, false, false, KMOD_CAPS);
  keys.key(SDL_SCANCODE_B, true, false, KMOD_CAPS);
  keys.key(SDL_SCANCODE_B, true, true, KMOD_CAPS);
  keys.key(SDL_SCANCODE_B, false, false, KMOD_CAPS);
  m.run_until(m.now() + ticks_from_ms(30));
  ASSERT_EQ(pc.bios().keys_buffered(), 2);
  for (int i = 0; i < 2; ++i) {
    Regs r;
    r.ax = 0x1000;
    m.int86(0x16, r);
    EXPECT_EQ(r.ax, 0x3042);  // B, twice
  }
  EXPECT_EQ(m.memory().read8(bda::kShiftFlags), shift::kCapsLock);
}

}  // namespace
#else
TEST(LiveKeys, EveryKeyReachesTheBiosBufferAsOnThePc) { GTEST_SKIP() << "built without SDL2"; }
#endif
