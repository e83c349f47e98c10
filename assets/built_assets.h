#pragma once
// The demonstration's files as the build made them: generate_demo_assets()
// is run once at build time (assets/embed_main.cpp) and its bytes compiled
// in, so that a run spends no time making them. A build that cannot run what
// it compiles (a cross build, such as the WebAssembly one) makes them on
// first use.
#include "assets/demo_assets.h"

namespace kova::assets {

const FileSet& built_demo_assets();

}  // namespace kova::assets
