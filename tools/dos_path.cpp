#include "tools/dos_path.h"

#include <filesystem>
#include <fstream>

#include "pc/dos/dos_names.h"
#include "tools/host_files.h"

namespace kova::tools {

namespace fs = std::filesystem;

bool dos_path_of(const std::string& host_path, DosPath& out, std::string& error) {
  std::error_code ec;
  fs::path path = fs::absolute(host_path, ec);
  if (ec || !fs::is_regular_file(path, ec)) {
    error = quote(host_path) + (fs::exists(path, ec) ? ": not a regular file" : ": no such file");
    return false;
  }
  if (!std::ifstream(path, std::ios::binary)) {
    error = quote(host_path) + ": cannot be read";
    return false;
  }
  out.folder = path.parent_path().string();
  std::string name = path.filename().string();
  for (const dos::FolderEntry& e : dos::list_folder(path.parent_path())) {
    if (e.host_name == name && !e.is_directory) {
      out.dos_name = e.dos_name;
      return true;
    }
  }
  error = quote(host_path) + ": the virtual PC's DOS does not show this file";
  return false;
}

}  // namespace kova::tools
