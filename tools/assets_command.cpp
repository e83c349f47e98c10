// kova assets: writes the demonstration's own files into a folder.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>

#include "assets/built_assets.h"
#include "assets/write_files.h"
#include "tools/commands.h"
#include "tools/progress.h"

namespace kova::tools {
namespace {

namespace fs = std::filesystem;

int run_assets_command(const Args& args) {
  std::string dir;
  for (const auto& a : args) {
    if (a == "-q" || a == "--quiet") {
      set_quiet(true);
      continue;
    }
    if (!a.empty() && a[0] == '-') return usage_error("assets", "unknown option '" + a + "'");
    if (!dir.empty()) return usage_error("assets", "only one folder may be given");
    dir = a;
  }
  if (dir.empty()) return usage_error("assets", "missing the folder to write into");

  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir)) {
    std::cerr << "kova assets: cannot create the folder '" << dir << "'"
              << (ec ? ": " + ec.message() : std::string(": a file of that name exists")) << "\n";
    return 1;
  }
  std::string error;
  std::size_t written = assets::write_demo_assets(assets::built_demo_assets(), dir, error);
  if (!error.empty()) {
    std::cerr << "kova assets: " << error << "\n";
    return 1;
  }
  note("assets", "wrote " + std::to_string(written) + " files to " + dir);
  return 0;
}

}  // namespace

Subcommand assets_command() {
  return {"assets", "write the demonstration's own assets into a folder",
          "usage: kova assets DIR\n\n"
          "Writes the files the demonstration reads (palette, pictures, font,\n"
          "sounds, song, instrument bank and scroller text) into DIR, creating\n"
          "it if needed. The files are generated, the same bytes on every run.\n\n"
          "  -q, --quiet   no summary on standard error\n",
          run_assets_command};
}

}  // namespace kova::tools
