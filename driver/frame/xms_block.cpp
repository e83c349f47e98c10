#include "driver/frame/xms_block.h"

#include "driver/frame/driver.h"

namespace kova::driver {

using namespace xms_move_field;

void XmsBlock::init() {
  xms_move = d_.data_alloc(kXmsMoveBytes);
  bounce_buffer = d_.data_alloc(kBounceBufferBytes);
  d_.set_service(KvService::kXmsAlloc, [this](Regs& r) { alloc(r); });
  d_.set_service(KvService::kXmsLoadAsset, [this](Regs& r) { load_asset(r); });
}

void XmsBlock::xms_call(Regs& r) {
  r.ds = d_.data_segment();
  d_.machine().call_far(xms_entry, r);
}

void XmsBlock::alloc(Regs& r) {
  Machine& m = d_.machine();
  Regs q;
  q.ax = 0x4300;
  m.int86(0x2F, q);
  if (q.al() != 0x80) {  // no XMS driver: nothing to fetch or call
    r.ax = kServiceFailed;
    return;
  }
  q = Regs();
  q.ax = 0x4310;
  m.int86(0x2F, q);
  xms_entry = FarPtr(q.es, q.bx);
  Regs v;
  v.ax = 0x0000;
  xms_call(v);
  if (v.ax < 0x0200) {
    r.ax = 0;
    return;
  }
  Regs a;
  a.ax = 0x0900;
  a.dx = r.bx;
  xms_call(a);
  if (a.ax == 1) {
    xms_handle = a.dx;
    r.ax = 0;
  } else {
    r.ax = kServiceFailed;
  }
}

void XmsBlock::load_asset(Regs& r) {
  r.dx = kServiceFailed;
  r.ax = kServiceFailed;
  // Without a block there is nothing to load into and no entry point to
  // call; past 62 assets the offset table has no room.
  if (xms_handle == kNoXmsBlock || xms_entry.is_null() || xms_count >= kMaxXmsAssets) return;
  AssetInput& assets = d_.assets();
  if (!assets.asset_open(FarPtr(r.es, r.di)).ok) return;

  Memory& mem = d_.memory();
  int n = ++xms_count;
  mem.write32(xms_move + kLength, 0);
  mem.write16(xms_move + kSourceHandle, 0);
  mem.write_far(xms_move + kSourceOffset, bounce_buffer);
  mem.write16(xms_move + kDestHandle, xms_handle);
  mem.write32(xms_move + kDestOffset, xms_offsets[n]);
  xms_offsets[n + 1] = xms_offsets[n];
  for (;;) {
    std::uint16_t piece = assets.asset_read(bounce_buffer, kBounceBufferBytes).stored();
    if (piece == 0) break;
    // The XMS move takes even lengths only; an odd last piece goes with one
    // byte more (the bounce buffer has the room), which the next asset
    // overwrites, so odd-sized assets arrive whole.
    mem.write32(xms_move + kLength, std::uint32_t(piece + 1) & ~1u);
    Regs mv;
    mv.ax = 0x0B00;
    mv.si = xms_move.offset;
    xms_call(mv);
    xms_offsets[n + 1] += piece;
    mem.write32(xms_move + kDestOffset, mem.read32(xms_move + kDestOffset) + piece);
  }
  r.ax = std::uint16_t(n);
  r.dx = 0;
}

void XmsBlock::free_block() {
  if (xms_handle == kNoXmsBlock) return;
  Regs r;
  r.ax = 0x0A00;
  r.dx = xms_handle;
  xms_call(r);
  xms_handle = kNoXmsBlock;
}

}  // namespace kova::driver
