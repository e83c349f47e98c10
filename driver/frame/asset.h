#pragma once
// Asset input: the one open asset (a DOS file, an entry of the open
// resource file, or a block of the caller's memory) and its services
//   3  last DOS error (then cleared)      20 open a resource file
//   23 asset_open                         24 asset_read
//   25 asset_close                        26 read a line
//   38 names are counted strings from now on
//
// A resource file: a 16-bit entry count, then one 25-byte ResourceEntry per
// asset (size u32, 4 bytes not read, offset u32 from the file's start, an
// upper-case null-terminated 8.3 name in 13 bytes), then the assets' bytes.
// While one is open, every asset opened by name is looked up in its
// directory and read from it.
//
// Other subsystems read files through this class: asset_open(name) and
// asset_read(dst, count) (voice streaming, the XMS loader), and file_handle
// for a relative seek within the open file. Names are prepared as the
// services prepare them (counted strings after service 38).
#include <cstdint>

#include "pc/machine/regs.h"
#include "pc/memory/far_ptr.h"

namespace kova::driver {

class Driver;

inline constexpr std::uint16_t kNoFile = 0xFFFF;
inline constexpr std::uint16_t kResourceEntryBytes = 25;
inline constexpr std::uint16_t kNameBufferBytes = 51;  // 50 characters and the terminator

struct ResourceEntry {
  std::uint32_t size = 0;
  std::uint32_t offset = 0;
};

class AssetInput {
 public:
  explicit AssetInput(Driver& driver) : d_(driver) {}
  void init();
  // Names are null-terminated until service 38 asks for counted strings.
  void clear_counted_names() { counted_names = 0; }

  // --- the routines in register form (carry set = failure) ---
  // ES:DI = name (BX = 0) or start of a memory block (BX = its length).
  // Carry clear: DX:AX = the asset's size (for a block AX = BX, DX as it
  // came). Failure: carry set, DX = AX = 0xFFFF.
  void asset_open(Regs& r);
  // ES:DI = destination, BX = maximum count. AX = bytes stored; at the end
  // of the asset AX = 0 (carry set for a file, clear for a memory block);
  // carry set with AX = the DOS error code when DOS failed the read.
  void asset_read(Regs& r);
  // Closes the open file and forgets the resource file (service 25).
  void asset_close();

  // --- the same for C++ callers ---
  struct Opened {
    bool ok = false;
    std::uint32_t size = 0;
  };
  Opened asset_open(FarPtr name);
  Opened asset_open_memory(FarPtr block, std::uint16_t length);
  struct Read {
    bool carry = false;
    std::uint16_t ax = 0;  // bytes stored, or the DOS error code with carry
    // What was stored: nothing at the end of the asset or on an error.
    std::uint16_t stored() const { return carry ? 0 : ax; }
  };
  Read asset_read(FarPtr dst, std::uint16_t count);

  // --- fields ---
  std::uint16_t file_handle = kNoFile;
  std::uint8_t resource_active = 0;
  std::uint8_t mem_asset = 0;
  FarPtr mem_asset_ptr;
  std::uint8_t counted_names = 0;
  std::uint16_t last_error = 0;
  // Guest memory the DOS reads into or names from.
  FarPtr resource_count_word;  // 2 bytes
  FarPtr current_entry_bytes;  // 25 bytes
  FarPtr name_buffer;          // 51 bytes
  std::uint16_t resource_count() const;
  ResourceEntry current_entry() const;

 private:
  // The name at ES:DI as the routines use it: normalised, or copied from a
  // counted string into name_buffer. Null when a counted name does not fit.
  FarPtr prepare_name(FarPtr es_di);
  Opened open_by_name(FarPtr name);
  Opened find_resource(FarPtr name);
  bool entry_matches(FarPtr name) const;
  void set_current_entry(std::uint32_t size, std::uint32_t offset);
  void read_line(Regs& r);      // service 26
  void open_resource(Regs& r);  // service 20

  Driver& d_;
};

}  // namespace kova::driver
