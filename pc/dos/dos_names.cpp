#include "pc/dos/dos_names.h"

#include <algorithm>
#include <set>
#include <system_error>

namespace kova::dos {

namespace {

// Characters DOS accepts in a name besides letters and digits. Bytes above
// 0x7F are valid code-page characters to DOS, but they have no faithful
// spelling in a host file name, so they are not offered.
bool is_name_char(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(char(c)) != std::string_view::npos;
}

bool all_name_chars(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return is_name_char(static_cast<unsigned char>(c)); });
}

// The characters of a host name that can stand in an alias: dots and spaces
// dropped, each other character DOS does not allow (a UTF-8 sequence counts
// as one) written as '_'.
std::string alias_chars(std::string_view s) {
  std::string out;
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '.' || c == ' ') continue;
    if ((c & 0xC0) == 0x80) continue;  // UTF-8 continuation byte
    out.push_back(is_name_char(c) ? char(c >= 'a' && c <= 'z' ? c - 32 : c) : '_');
  }
  return out;
}

std::string make_alias(const std::string& host, const std::set<std::string>& taken) {
  std::size_t dot = host.rfind('.');
  std::string stem = alias_chars(dot == std::string::npos || dot == 0 ? host : host.substr(0, dot));
  std::string ext = dot == std::string::npos || dot == 0 ? std::string() : alias_chars(host.substr(dot + 1));
  if (ext.size() > 3) ext.resize(3);
  if (stem.empty()) stem.push_back('_');
  for (unsigned n = 1;; ++n) {
    std::string suffix = std::to_string(n);
    std::string alias = stem.substr(0, 7 - suffix.size());
    alias += '~';
    alias += suffix;
    if (!ext.empty()) {
      alias += '.';
      alias += ext;
    }
    if (!taken.contains(alias)) return alias;
  }
}

}  // namespace

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return out;
}

bool is_83_name(std::string_view name) {
  std::size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  if (base.empty() || base.size() > 8 || !all_name_chars(base)) return false;
  if (dot == std::string_view::npos) return true;
  std::string_view ext = name.substr(dot + 1);
  return !ext.empty() && ext.size() <= 3 && all_name_chars(ext);
}

ParsedName parse_dos_name(std::string_view guest) {
  ParsedName out;
  if (guest.find_first_of(":\\/") != std::string_view::npos ||
      (!guest.empty() && guest.find_first_not_of('.') == std::string_view::npos)) {
    out.kind = NameKind::kEscapes;
    return out;
  }
  std::size_t dot = guest.find('.');
  std::string_view base = guest.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : guest.substr(dot + 1);
  if (base.empty() || !all_name_chars(base) || !all_name_chars(ext)) return out;
  out.kind = NameKind::kFile;
  out.name = upper_ascii(base.substr(0, 8));
  if (!ext.empty()) {
    out.name += '.';
    out.name += upper_ascii(ext.substr(0, 3));
  }
  return out;
}

std::vector<FolderEntry> list_folder(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::vector<FolderEntry> entries;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    fs::file_status st = it->symlink_status(ec);
    if (ec) {  // gone since the folder was read (another program's temporary file): the others still count
      ec.clear();
      continue;
    }
    if (!fs::is_regular_file(st) && !fs::is_directory(st)) continue;
    entries.push_back({std::string(), it->path().filename().string(), fs::is_directory(st)});
  }
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.host_name < b.host_name; });
  std::set<std::string> taken;
  for (auto& e : entries) {
    if (!is_83_name(e.host_name)) continue;
    std::string dos = upper_ascii(e.host_name);
    if (taken.insert(dos).second) e.dos_name = dos;
  }
  for (auto& e : entries) {
    if (!e.dos_name.empty()) continue;
    e.dos_name = make_alias(e.host_name, taken);
    taken.insert(e.dos_name);
  }
  return entries;
}

std::optional<FolderEntry> find_entry(const std::filesystem::path& folder, const std::string& dos_name) {
  for (auto& e : list_folder(folder))
    if (e.dos_name == dos_name) return e;
  return std::nullopt;
}

}  // namespace kova::dos
