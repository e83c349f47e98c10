// kova_embed_assets OUT.cpp: writes the source of built_demo_assets()
// (assets/built_assets.h) with every generated file's bytes in it. The
// build runs it once; `kova demo` and `kova assets` then use the bytes.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "assets/demo_assets.h"

namespace {

// The bytes as string literals of octal escapes (which, unlike hexadecimal
// ones, never run into the next character), 64 bytes a line.
void write_bytes(std::ostream& out, const std::vector<std::uint8_t>& bytes) {
  for (std::size_t i = 0; i < bytes.size(); i += 64) {
    out << "      \"";
    for (std::size_t j = i; j < bytes.size() && j < i + 64; ++j) {
      char code[8];
      std::snprintf(code, sizeof code, "\\%03o", unsigned(bytes[j]));
      out << code;
    }
    out << "\"\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: kova_embed_assets OUT.cpp\n";
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << "// Made at build time by kova_embed_assets (assets/embed_main.cpp): the\n"
         "// demonstration's files as generate_demo_assets() makes them.\n"
         "#include \"assets/built_assets.h\"\n\n"
         "namespace kova::assets {\n\n"
         "const FileSet& built_demo_assets() {\n"
         "  static const FileSet files = [] {\n"
         "    FileSet set;\n";
  for (const auto& [name, bytes] : kova::assets::generate_demo_assets()) {
    out << "    {\n      static const char bytes[] =\n";
    write_bytes(out, bytes);
    out << "      ;\n      set[\"" << name << "\"].assign(bytes, bytes + " << bytes.size() << ");\n    }\n";
  }
  out << "    return set;\n  }();\n  return files;\n}\n\n}  // namespace kova::assets\n";
  out.close();
  if (!out) {
    std::cerr << "kova_embed_assets: cannot write '" << argv[1] << "'\n";
    return 1;
  }
  return 0;
}
