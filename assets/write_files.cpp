#include "assets/write_files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace kova::assets {

namespace {

namespace fs = std::filesystem;

// Writes the file beside its final name first and renames it into place, so
// that a reader never sees half a file and a failure leaves the old one.
bool write_atomically(const fs::path& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
  fs::path temp = path;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) {
      error = "cannot create '" + temp.string() + "': " + std::strerror(errno);
      return false;
    }
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
      error = "cannot write '" + temp.string() + "'";
      std::error_code ignored;
      fs::remove(temp, ignored);
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) {
    error = "cannot rename '" + temp.string() + "' to '" + path.string() + "': " + ec.message();
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

}  // namespace

std::size_t write_demo_assets(const FileSet& files, const std::string& folder, std::string& error) {
  for (const auto& [name, bytes] : files)
    if (!write_atomically(fs::path(folder) / name, bytes, error)) return 0;
  return files.size();
}

}  // namespace kova::assets
