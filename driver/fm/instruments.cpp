// The instrument table: the built-in set, single SBI instruments (service 15),
// whole IBK banks (service 57), and loading an instrument into a voice.
#include <algorithm>
#include <iterator>

#include "driver/fm/gm_patches.h"
#include "driver/frame/driver.h"
#include "pc/devices/opl2/opl2_ports.h"

namespace kova::driver {

namespace {

// Rows of the built-in set that programs depend on being exactly these sounds.
struct FixedRow {
  int program;
  FmInstrument bytes;
};
constexpr FixedRow kFixedRows[] = {
    {0, {0x01, 0x01, 0x4F, 0x12, 0xF1, 0xD3, 0x50, 0x7C, 0x00, 0x00, 0x06}},
    {4, {0x32, 0x01, 0x92, 0x8F, 0xFF, 0xFF, 0x11, 0x13, 0x00, 0x00, 0x0A}},
    {24, {0x31, 0x21, 0x16, 0x14, 0x73, 0x80, 0x8E, 0x9E, 0x00, 0x00, 0x0E}},
    {40, {0x11, 0xE4, 0x03, 0x52, 0x82, 0xF0, 0x97, 0xF2, 0x00, 0x00, 0x08}},
    {127, {0x24, 0x31, 0x54, 0x10, 0x55, 0x50, 0xFD, 0x2D, 0x00, 0x00, 0x0E}},
};

// The designed set, one instrument per program of the common map, with the
// fixed rows in place of the designs for their programs.
FmInstrumentTable make_builtin_set() {
  FmInstrumentTable table{};
  for (int p = 0; p < kFmInstrumentCount; ++p)
    std::copy(std::begin(kGeneralMidiPatches[p].data), std::end(kGeneralMidiPatches[p].data),
              table[std::size_t(p)].begin());
  for (const FixedRow& f : kFixedRows) table[std::size_t(f.program)] = f.bytes;
  return table;
}

// Byte offsets inside the file images.
constexpr std::uint16_t kSbiDataOffset = 36;
constexpr std::uint16_t kIbkFirstRecord = 4;
constexpr std::uint16_t kIbkRecordBytes = 16;

}  // namespace

const FmInstrumentTable& builtin_fm_instruments() {
  static const FmInstrumentTable table = make_builtin_set();
  return table;
}

void Fm::init_instrument_services() {
  // 15: BX = slot, ES:DI = SBI image. Only the first two signature bytes are checked.
  d_.set_service(KvService::kFmSetInstrument, [this](Regs& r) {
    if (r.bx >= kFmInstrumentCount) return;  // the table has 128 slots
    FarPtr image = normalize_far(FarPtr(r.es, r.di));
    const Memory& mem = d_.memory();
    if (mem.read8(image) != 'S' || mem.read8(image + 1) != 'B') return;
    FmInstrument& slot = fm_instruments[r.bx];
    for (int i = 0; i < 11; ++i) slot[std::size_t(i)] = mem.read8(image + std::uint16_t(kSbiDataOffset + i));
  });
  // 57: ES:DI = IBK image; the 4-byte signature is not checked.
  d_.set_service(KvService::kFmSetBank, [this](Regs& r) {
    FarPtr image = normalize_far(FarPtr(r.es, r.di));
    const Memory& mem = d_.memory();
    for (int p = 0; p < kFmInstrumentCount; ++p) {
      std::uint16_t record = std::uint16_t(kIbkFirstRecord + kIbkRecordBytes * p);
      for (int i = 0; i < 11; ++i)
        fm_instruments[std::size_t(p)][std::size_t(i)] = mem.read8(image + std::uint16_t(record + i));
    }
    r.ax = 0;
  });
}

void Fm::fm_load_instrument(int voice, int program) {
  const FmInstrument& ins = fm_instruments[std::size_t(program)];
  const std::uint8_t m = kModulatorOffset[std::size_t(voice)];
  const std::uint8_t c = kCarrierOffset[std::size_t(voice)];
  using namespace fm_byte;
  namespace reg = opl2_register;
  fm_write(std::uint8_t(reg::kCharacter + m), ins[kModChar]);
  fm_write(std::uint8_t(reg::kCharacter + c), ins[kCarChar]);
  fm_write(std::uint8_t(reg::kLevel + m), ins[kModLevel]);
  fm_write(std::uint8_t(reg::kLevel + c), ins[kCarLevel]);
  voices[std::size_t(voice)].carrier_level = ins[kCarLevel];
  fm_write(std::uint8_t(reg::kAttackDecay + m), ins[kModAttackDecay]);
  fm_write(std::uint8_t(reg::kAttackDecay + c), ins[kCarAttackDecay]);
  fm_write(std::uint8_t(reg::kSustainRelease + m), ins[kModSustainRelease]);
  fm_write(std::uint8_t(reg::kSustainRelease + c), ins[kCarSustainRelease]);
  fm_write(std::uint8_t(reg::kWaveform + m), ins[kModWave]);
  fm_write(std::uint8_t(reg::kWaveform + c), ins[kCarWave]);
  fm_write(std::uint8_t(reg::kFeedbackConnection + voice), ins[kFeedbackConnection]);
}

}  // namespace kova::driver
