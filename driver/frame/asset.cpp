#include "driver/frame/asset.h"

#include "driver/frame/dos_io.h"
#include "driver/frame/driver.h"

namespace kova::driver {

namespace {
constexpr std::uint16_t kMaxCountedName = kNameBufferBytes - 1;
constexpr std::uint16_t kEntryNameOffset = 12;
constexpr std::uint16_t kEntryNameBytes = 13;
// DOS's answer to a name it cannot take: what a counted name too long for
// name_buffer reports through service 3.
constexpr std::uint16_t kPathNotFound = 3;

// Linear addressing for block copies: a memory asset of up to 65535 bytes
// starting at a normalised pointer runs past offset 0xFFFF.
std::uint32_t linear(FarPtr p, std::uint32_t plus = 0) { return p.linear() + plus; }
}  // namespace

void AssetInput::init() {
  resource_count_word = d_.data_alloc(2);
  current_entry_bytes = d_.data_alloc(kResourceEntryBytes);
  name_buffer = d_.data_alloc(kNameBufferBytes);

  d_.set_service(KvService::kLastError, [this](Regs& r) {
    r.ax = last_error;
    last_error = 0;
  });
  d_.set_service(KvService::kResourceOpen, [this](Regs& r) { open_resource(r); });
  d_.set_service(KvService::kAssetOpen, [this](Regs& r) { asset_open(r); });
  d_.set_service(KvService::kAssetRead, [this](Regs& r) { asset_read(r); });
  d_.set_service(KvService::kAssetClose, [this](Regs&) { asset_close(); });
  d_.set_service(KvService::kAssetLine, [this](Regs& r) { read_line(r); });
  d_.set_service(KvService::kCountedNames, [this](Regs&) { counted_names = 1; });
}

std::uint16_t AssetInput::resource_count() const { return d_.memory().read16(resource_count_word); }

ResourceEntry AssetInput::current_entry() const {
  const Memory& mem = d_.memory();
  return {mem.read32(current_entry_bytes), mem.read32(current_entry_bytes + 8)};
}

void AssetInput::set_current_entry(std::uint32_t size, std::uint32_t offset) {
  Memory& mem = d_.memory();
  mem.write32(current_entry_bytes, size);
  mem.write32(current_entry_bytes + 8, offset);
}

FarPtr AssetInput::prepare_name(FarPtr es_di) {
  FarPtr name = normalize_far(es_di);
  if (!counted_names) return name;
  Memory& mem = d_.memory();
  std::uint8_t length = mem.read8(name);
  if (length > kMaxCountedName) return FarPtr();
  for (std::uint16_t i = 0; i < length; ++i) mem.write8(name_buffer + i, mem.read8(name + std::uint16_t(1 + i)));
  mem.write8(name_buffer + length, 0);
  return name_buffer;
}

// --- asset_open ---

void AssetInput::asset_open(Regs& r) {
  Opened o = r.bx != 0 ? asset_open_memory(FarPtr(r.es, r.di), r.bx) : asset_open(FarPtr(r.es, r.di));
  r.set_carry(!o.ok);
  if (!o.ok) {
    r.ax = r.dx = kServiceFailed;
  } else if (r.bx != 0) {
    r.ax = r.bx;  // DX stays as it came
  } else {
    r.ax = std::uint16_t(o.size);
    r.dx = std::uint16_t(o.size >> 16);
  }
}

AssetInput::Opened AssetInput::asset_open_memory(FarPtr block, std::uint16_t length) {
  mem_asset = 1;
  mem_asset_ptr = normalize_far(block);
  set_current_entry(length, 0);  // for a memory block: size and read position
  return {true, length};
}

AssetInput::Opened AssetInput::asset_open(FarPtr name_ptr) {
  mem_asset = 0;
  FarPtr name = prepare_name(name_ptr);
  if (name.is_null()) {
    last_error = kPathNotFound;
    return {};
  }
  return resource_active ? find_resource(name) : open_by_name(name);
}

AssetInput::Opened AssetInput::open_by_name(FarPtr name) {
  Machine& m = d_.machine();
  if (file_handle != kNoFile) {
    std::uint16_t old = file_handle;
    file_handle = kNoFile;
    DosResult c = dos_close(m, old);
    if (c.carry) {
      last_error = c.ax;
      return {};
    }
  }
  DosResult o = dos_open_read(m, name);
  if (o.carry) {
    last_error = o.ax;
    return {};
  }
  file_handle = o.ax;
  std::uint32_t size = dos_seek(m, file_handle, kSeekEnd, 0).dx_ax();
  set_current_entry(size, 0);
  dos_seek(m, file_handle, kSeekStart, 0);
  return {true, size};
}

bool AssetInput::entry_matches(FarPtr name) const {
  // Byte for byte up to and including the terminator; an entry whose name
  // has no terminator within its 13 bytes never matches.
  const Memory& mem = d_.memory();
  for (std::uint16_t j = 0; j < kEntryNameBytes; ++j) {
    std::uint8_t e = mem.read8(current_entry_bytes + std::uint16_t(kEntryNameOffset + j));
    if (e != mem.read8(name + j)) return false;
    if (e == 0) return true;
  }
  return false;
}

AssetInput::Opened AssetInput::find_resource(FarPtr name) {
  Machine& m = d_.machine();
  Memory& mem = d_.memory();
  // Upper case in place: with a null-terminated name this is the caller's string.
  for (std::uint32_t i = 0; i < 0x10000; ++i) {
    FarPtr at = name + std::uint16_t(i);
    std::uint8_t c = mem.read8(at);
    if (c == 0) break;
    if (c >= 'a' && c <= 'z') mem.write8(at, std::uint8_t(c - 'a' + 'A'));
  }
  if (dos_seek(m, file_handle, kSeekStart, 2).carry) return {};
  std::uint16_t count = resource_count();
  for (std::uint16_t k = 0; k < count; ++k) {
    DosResult rd = dos_read(m, file_handle, current_entry_bytes, kResourceEntryBytes);
    if (rd.carry) {
      last_error = rd.ax;
      return {};
    }
    // A directory cut short ends the search: a part-read entry would mix
    // its bytes with the previous one's.
    if (rd.ax != kResourceEntryBytes) return {};
    if (!entry_matches(name)) continue;
    ResourceEntry e = current_entry();
    if (dos_seek(m, file_handle, kSeekStart, std::int32_t(e.offset)).carry) return {};
    return {true, e.size};
  }
  return {};
}

// --- asset_read ---

void AssetInput::asset_read(Regs& r) {
  Read rd = asset_read(FarPtr(r.es, r.di), r.bx);
  r.ax = rd.ax;
  r.set_carry(rd.carry);
}

AssetInput::Read AssetInput::asset_read(FarPtr dst, std::uint16_t count) {
  Memory& mem = d_.memory();
  if (mem_asset) {
    ResourceEntry e = current_entry();  // size = block length, offset = read position
    std::uint16_t available = std::uint16_t(e.size - e.offset);
    std::uint16_t n = count < available ? count : available;
    for (std::uint16_t i = 0; i < n; ++i) mem.write8(linear(dst, i), mem.read8(linear(mem_asset_ptr, e.offset + i)));
    set_current_entry(e.size, e.offset + n);
    return {false, n};
  }
  Machine& m = d_.machine();
  DosResult where = dos_seek(m, file_handle, kSeekCurrent, 0);
  if (where.carry) return {true, 0};  // no file open: nothing to read
  ResourceEntry e = current_entry();
  std::uint32_t relative = where.dx_ax() - e.offset;
  if (relative >= e.size) return {true, 0};
  std::uint32_t remaining = e.size - relative;
  if (remaining < 0x10000 && count > remaining) count = std::uint16_t(remaining);
  DosResult rd = dos_read(m, file_handle, dst, count);
  return {rd.carry, rd.ax};
}

// --- asset_close ---

void AssetInput::asset_close() {
  if (file_handle != kNoFile) dos_close(d_.machine(), file_handle);  // a failure is ignored
  resource_active = 0;
  file_handle = kNoFile;
}

// --- services 20 and 26 ---

void AssetInput::open_resource(Regs& r) {
  Machine& m = d_.machine();
  FarPtr name = prepare_name(FarPtr(r.es, r.di));
  if (name.is_null()) {
    r.ax = last_error = kPathNotFound;
    return;
  }
  if (file_handle != kNoFile) {
    dos_close(m, file_handle);
    file_handle = kNoFile;
    // The directory of the file just closed can no longer be searched.
    resource_active = 0;
  }
  DosResult o = dos_open_read(m, name);
  if (o.carry) {
    r.ax = last_error = o.ax;
    return;
  }
  file_handle = o.ax;
  // A file shorter than the count word holds no entries.
  d_.memory().write16(resource_count_word, 0);
  DosResult rd = dos_read(m, file_handle, resource_count_word, 2);
  if (rd.carry) {
    r.ax = last_error = rd.ax;
    return;
  }
  resource_active = 1;
  r.ax = resource_count();
}

void AssetInput::read_line(Regs& r) {
  Memory& mem = d_.memory();
  FarPtr buf(r.es, r.di);
  const std::uint16_t n = r.al();
  std::uint16_t i = 0;
  for (; i < n; ++i) {
    FarPtr at = buf + i;
    if (asset_read(at, 1).stored() == 0) {
      mem.write8(at, 0);
      break;
    }
    if (mem.read8(at) == 0x0A) {  // the line feed stays in the line
      mem.write8(at + 1, 0);
      break;
    }
  }
  if (i == n) mem.write8(buf + n, 0);
  if (counted_names) {
    std::uint16_t length = 0;
    while (length <= n && mem.read8(buf + length) != 0) ++length;
    if (length > 0) {
      for (int k = length; k >= 0; --k) mem.write8(buf + std::uint16_t(k + 1), mem.read8(buf + std::uint16_t(k)));
      mem.write8(buf, std::uint8_t(length));
    }
  }
}

}  // namespace kova::driver
