// Asset loaders: whole assets into blocks of the far heap, built only from
// the asset services and farmalloc/farfree. None of them closes the asset:
// it stays open until the next one is opened or the driver shuts down.
#include "kvlib/kvlib.h"
#include "pc/rtl/runtime.h"

namespace kova {

namespace {
constexpr std::uint16_t kInstrumentBufferBytes = 128;
}

FarPtr kv_load_asset(FarPtr name) {
  std::int32_t size = kv_asset_open(name);
  if (size <= 0) return FarPtr();
  std::uint16_t count = size > 0xFFFF ? 0xFFFF : std::uint16_t(size);
  FarPtr block = rtl::farmalloc(count);
  if (block.is_null()) return FarPtr();
  kv_asset_read(block, count);  // a short read is not detected
  return block;
}
FarPtr kv_load_asset(const char* name) { return kv_load_asset(rtl::literal(name)); }

FarPtr kv_load_asset_exact(FarPtr name) {
  std::int32_t size = kv_asset_open(name);
  if (size <= 0) return FarPtr();
  // The allocation and the read take the size's low 16 bits: an asset of
  // 64 KiB or more loads its first (size mod 65536) bytes.
  std::uint16_t count = std::uint16_t(size);
  FarPtr block = rtl::farmalloc(count);
  if (block.is_null()) return FarPtr();
  kv_asset_read(block, count);
  return block;
}
FarPtr kv_load_asset_exact(const char* name) { return kv_load_asset_exact(rtl::literal(name)); }

int kv_load_fm_bank(FarPtr name) {
  FarPtr block = kv_load_asset(name);
  if (block.is_null()) return -1;
  kv_gate(KvService::kFmSetBank, 0, 0, block.segment, block.offset);  // the driver copies the bank during the call
  rtl::farfree(block);
  return 0;
}
int kv_load_fm_bank(const char* name) { return kv_load_fm_bank(rtl::literal(name)); }

int kv_load_fm_instrument(FarPtr name, int voice) {
  std::int32_t size = kv_asset_open(name);
  if (size <= 0) return -1;
  rtl::StackBuffer buffer(kInstrumentBufferBytes);
  unsigned count = size < kInstrumentBufferBytes ? unsigned(size) : kInstrumentBufferBytes;
  kv_asset_read(buffer.ptr(), count);
  std::uint16_t bx = std::uint16_t(std::int16_t(std::int8_t(voice & 0xFF)));
  kv_gate(KvService::kFmSetInstrument, 0, bx, buffer.ptr().segment, buffer.ptr().offset);
  return 0;
}
int kv_load_fm_instrument(const char* name, int voice) { return kv_load_fm_instrument(rtl::literal(name), voice); }

}  // namespace kova
