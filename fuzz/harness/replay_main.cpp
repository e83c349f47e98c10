// kova_fuzz_replay TARGET PATH...: runs each file (a folder: each file in
// it, in name order) through the target once, as the fuzzer would. Folders
// that do not exist are passed over, so a target without regressions yet
// needs no empty folder. A failing input stops the program (abort or a
// sanitizer report), after its name has been printed.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/harness/target.h"

namespace fs = std::filesystem;

namespace {

int usage() {
  std::fprintf(stderr, "usage: kova_fuzz_replay TARGET PATH...  (or --list)\n");
  return 2;
}

std::vector<fs::path> inputs_in(const fs::path& path) {
  std::vector<fs::path> files;
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    for (const auto& entry : fs::directory_iterator(path))
      if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
  } else if (fs::exists(path, ec)) {
    files.push_back(path);
  }
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  const auto& all = kova::fuzz::targets();
  if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
    for (const auto& t : all) std::printf("%s\n", t.name);
    return 0;
  }
  if (argc < 2) return usage();
  auto it = std::find_if(all.begin(), all.end(), [&](const auto& t) { return std::strcmp(t.name, argv[1]) == 0; });
  if (it == all.end()) {
    std::fprintf(stderr, "kova_fuzz_replay: no target '%s' (--list names them)\n", argv[1]);
    return 2;
  }
  int count = 0;
  for (int i = 2; i < argc; ++i) {
    for (const fs::path& file : inputs_in(argv[i])) {
      std::fprintf(stderr, "%s: %s\n", it->name, file.c_str());
      std::ifstream in(file, std::ios::binary);
      std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      kova::fuzz::run_target(*it, bytes.data(), bytes.size());
      ++count;
    }
  }
  std::printf("%s: %d inputs replayed\n", it->name, count);
  return 0;
}
