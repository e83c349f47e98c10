#include "tools/host_files.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace kova::tools {

namespace fs = std::filesystem;

constexpr std::size_t kMaxStdinBytes = std::size_t(1) << 30;

// 'text', quoted for a message.
std::string quote(const std::string& text) {
  std::string out(1, '\'');
  out += text;
  out += '\'';
  return out;
}

bool read_file(const fs::path& path, std::vector<std::uint8_t>& out, std::string& error) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    error = quote(path.string()) + (fs::exists(path, ec) ? ": not a regular file" : ": no such file");
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = quote(path.string()) + ": cannot be read";
    return false;
  }
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = quote(path.string()) + ": read error";
    return false;
  }
  return true;
}

bool read_input(const std::string& path, std::vector<std::uint8_t>& out, std::string& error) {
  if (path != "-") return read_file(path, out, error);
  out.clear();
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
    out.insert(out.end(), buffer, buffer + n);
    if (out.size() > kMaxStdinBytes) {  // /dev/zero, say: no file kova reads is that long
      error = "standard input: more than 1 GiB";
      return false;
    }
  }
  if (std::ferror(stdin)) {
    error = "standard input: read error";
    return false;
  }
  return true;
}

ScratchFolder::ScratchFolder() {
  std::string pattern = (fs::temp_directory_path() / "kova-XXXXXX").string();
  if (::mkdtemp(pattern.data())) path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  if (!path_.empty()) fs::remove_all(path_, ec);
}

}  // namespace kova::tools
