#pragma once
// Writing the demonstration's files into a folder that exists.
#include <cstddef>
#include <string>

#include "assets/demo_assets.h"

namespace kova::assets {

// Writes every file of `files`, each beside its final name first and then
// renamed into place. Returns how many were written; on failure 0, with the
// reason in `error`.
std::size_t write_demo_assets(const FileSet& files, const std::string& folder, std::string& error);

}  // namespace kova::assets
