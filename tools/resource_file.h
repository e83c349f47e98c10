#pragma once
// Resource files as the driver reads them: a 16-bit little-endian entry
// count, one 25-byte entry per asset (size u32, 4 reserved bytes, offset u32
// from the start of the file, the upper-case 8.3 name null-terminated in 13
// bytes), then the assets' bytes in entry order.
#include <cstdint>
#include <string>
#include <vector>

namespace kova::tools {

inline constexpr std::size_t kResourceEntryBytes = 25;
inline constexpr std::size_t kResourceNameBytes = 13;

struct ResourceItem {
  std::string name;  // upper-case 8.3
  std::vector<std::uint8_t> bytes;
};

// The whole file for these items (names must already be valid and unique).
std::vector<std::uint8_t> build_resource(const std::vector<ResourceItem>& items);

struct ResourceListing {
  struct Entry {
    std::string name;        // up to the terminator
    bool terminated = true;  // a terminator within the 13 bytes
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
    bool inside = true;  // the bytes lie within the file
  };
  std::vector<Entry> entries;
  std::string error;  // set when the file is not a whole resource file
};
ResourceListing list_resource(const std::vector<std::uint8_t>& file);

}  // namespace kova::tools
