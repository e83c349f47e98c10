// kova pack: writes a resource file from files, or lists one.
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>

#include "pc/dos/dos_names.h"
#include "tools/commands.h"
#include "tools/host_files.h"
#include "tools/options.h"
#include "tools/output_file.h"
#include "tools/progress.h"
#include "tools/resource_file.h"

namespace kova::tools {

namespace {

namespace fs = std::filesystem;

int fail(const std::string& message) {
  error_line("pack", message);
  return 1;
}

// A name from a file, printable whatever bytes it holds.
std::string printable(const std::string& s) {
  std::ostringstream out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F) out << char(c);
    else out << "\\x" << std::hex << std::setw(2) << std::setfill('0') << int(c) << std::dec;
  }
  return out.str();
}

int list(const std::string& path) {
  std::vector<std::uint8_t> file;
  std::string error;
  if (!read_input(path, file, error)) return fail(error);
  ResourceListing listing = list_resource(file);
  if (!listing.error.empty()) return fail("'" + path + "': not a resource file: " + listing.error);
  std::cout << path << ": " << listing.entries.size() << (listing.entries.size() == 1 ? " entry\n" : " entries\n");
  if (!listing.entries.empty()) std::cout << "name                size      offset\n";
  bool damaged = false;
  for (const auto& e : listing.entries) {
    std::string name = printable(e.name);
    std::cout << name << std::string(name.size() < 14 ? 14 - name.size() : 1, ' ') << std::setw(10) << e.size << "  "
              << std::setw(10) << e.offset;
    if (!e.terminated) std::cout << "  (name not terminated: never found)";
    if (!e.inside) std::cout << "  (runs past the end of the file)";
    std::cout << "\n";
    damaged = damaged || !e.terminated || !e.inside;
  }
  if (damaged) return fail("'" + path + "': some entries are damaged");
  return 0;
}

int pack(const Args& args) {
  const std::string& out = args[0];
  std::vector<ResourceItem> items;
  std::map<std::string, std::string> seen;  // entry name -> the file it came from
  std::uint64_t total = 2 + kResourceEntryBytes * (args.size() - 1);
  if (args.size() - 1 > 0xFFFF) return fail("at most 65535 files fit in a resource file");
  for (std::size_t i = 1; i < args.size(); ++i) {
    const fs::path in = args[i];
    std::string base = in.filename().string();
    if (!dos::is_83_name(base))
      return fail("'" + args[i] + "': '" + printable(base) +
                  "' is not a DOS 8.3 name (up to 8 characters, optionally a dot and up to 3; "
                  "letters, digits and !#$%&'()-@^_`{}~)");
    std::string name = dos::upper_ascii(base);
    auto [it, fresh] = seen.emplace(name, args[i]);
    if (!fresh) return fail("'" + it->second + "' and '" + args[i] + "' both give the entry name " + name);
    ResourceItem item{name, {}};
    std::string error;
    if (!read_input(args[i], item.bytes, error)) return fail(error);
    total += item.bytes.size();
    if (total > 0xFFFFFFFFull) return fail("the assets pass 4 GiB, beyond the 32-bit offsets of a resource file");
    items.push_back(std::move(item));
  }
  std::string error;
  if (!write_output(out, build_resource(items), error)) return fail(error);
  note("pack", std::to_string(items.size()) + (items.size() == 1 ? " file" : " files") + " packed into " +
                   (out == "-" ? std::string("standard output") : quote(out)));
  return 0;
}

int run_pack(const Args& args) {
  OptionReader r("pack", args);
  Args files;
  std::string listed;
  bool list_mode = false;
  while (r.next()) {
    if (take_quiet(r)) continue;
    if (r.is("--list")) {
      if (!r.value(listed)) return r.fail("--list takes one resource file");
      list_mode = true;
    } else if (r.positional()) {
      files.push_back(r.current());
    } else {
      return r.unknown();
    }
  }
  if (list_mode) {
    if (!files.empty()) return usage_error("pack", "--list takes one resource file");
    return list(listed);
  }
  if (files.size() < 2) return usage_error("pack", "give the output file and at least one file to pack");
  if (std::string why = check_outputs(Args(files.begin() + 1, files.end()), {files[0]}); !why.empty())
    return usage_error("pack", why);
  return pack(files);
}

}  // namespace

Subcommand pack_command() {
  return {"pack", "pack files into a resource file, or list one",
          "usage: kova pack OUT.RES FILE...\n"
          "       kova pack --list FILE.RES\n\n"
          "Writes a resource file that the driver reads through kv_resource_open:\n"
          "an entry count, a directory of 25-byte entries (size, offset, upper-case\n"
          "name) and the files' bytes in the order given. Each file's name must be a\n"
          "DOS 8.3 name, and no two may be the same once upper-cased. The output is\n"
          "written in full or not at all ('-': standard output).\n\n"
          "  --list FILE.RES   show the entries of FILE.RES with their sizes and offsets\n"
          "                    (on standard output)\n" +
              std::string(kQuietUsage),
          run_pack};
}

}  // namespace kova::tools
