#pragma once
// Host keys as a PC keyboard sends them: each key of the host's keyboard,
// by its position, becomes the set-1 make code of the US PC keyboard's key at
// that place (with the E0 prefix for the enhanced keyboard's grey keys), sent
// on press and as a break code on release, so the BIOS sees Shift, Ctrl and
// Alt held and released and translates every key as on the real machine.
// Host key repeat arrives as repeated make codes, as the keyboard's typematic
// repeat does. The guest's Num Lock and Caps Lock follow the host's.
#if KOVA_HAVE_SDL2
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <utility>

namespace kova::tools {

struct PcKey {
  std::uint8_t make = 0;  // 0: the PC keyboard has no such key
  bool e0 = false;        // sent after the E0 prefix
};

// The PC key at the place of a host key.
PcKey pc_key_for(SDL_Scancode scancode);

class LiveKeys {
 public:
  // `send` takes each code for the keyboard, in order.
  explicit LiveKeys(std::function<void(std::uint8_t)> send) : send_(std::move(send)) {}
  // A host key went down (`repeat`: again, held) or up; `mod` is the host's
  // modifier state with the event.
  void key(SDL_Scancode scancode, bool pressed, bool repeat, std::uint16_t mod);

 private:
  void send(PcKey key, bool pressed);
  void follow_lock(std::uint16_t host_mod, std::uint16_t mod_bit, bool& guest_on, std::uint8_t make);

  std::function<void(std::uint8_t)> send_;
  bool guest_num_lock_ = false;  // what the guest's BIOS holds (it starts with both off)
  bool guest_caps_lock_ = false;
};

}  // namespace kova::tools
#endif
