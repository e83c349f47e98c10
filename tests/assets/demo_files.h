#pragma once
// The demonstration's files as the build made them, the set the tools use.
#include <cstdint>
#include <string>
#include <vector>

#include "assets/built_assets.h"

namespace kova::test {

inline const assets::FileSet& demo_files() { return assets::built_demo_assets(); }

inline const std::vector<std::uint8_t>& demo_file(const std::string& name) { return demo_files().at(name); }

}  // namespace kova::test
