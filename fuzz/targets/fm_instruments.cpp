// FM instruments from files: an IBK bank (the library's bank loader and
// service 57) or one SBI instrument (its instrument loader and service 15),
// each then sounded on the OPL2 by a few notes.
#include "fuzz/harness/guest.h"
#include "fuzz/harness/target.h"

namespace kova::fuzz {
namespace {

constexpr double kNoteSeconds = 0.02;

void sound(Guest& g, int channel, int program) {
  kv_fm_program(channel, program);
  kv_fm_note_on(channel, 60, 100);
  g.idle(kNoteSeconds);
  kv_fm_note_off(channel, 60);
}

void play_bank(const std::uint8_t* data, std::size_t size) {
  Guest g(1.0);
  write_scratch("BANK.IBK", data, size);
  if (kv_load_fm_bank("BANK.IBK") != 0) return;
  int channel = 0;
  for (int program : {0, 1, 31, 64, 127}) sound(g, channel++, program);
}

void play_instrument(const std::uint8_t* data, std::size_t size) {
  Guest g(1.0);
  write_scratch("VOICE.SBI", data, size);
  // The slot comes from the input's length, so that every slot gets its turn.
  const int slot = int(size % 128);
  if (kv_load_fm_instrument("VOICE.SBI", slot) != 0) return;
  sound(g, 0, slot);
}

[[maybe_unused]] const bool added = add_target("ibk", play_bank) && add_target("sbi", play_instrument);

}  // namespace
}  // namespace kova::fuzz
