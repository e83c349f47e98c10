#pragma once
// The subcommands, each defined in its own file of tools/.
#include <vector>

#include "tools/cli.h"

namespace kova::tools {

Subcommand demo_command();
Subcommand assets_command();
Subcommand pal_command();
Subcommand pix_command();
Subcommand pack_command();
Subcommand play_command();
Subcommand record_command();
Subcommand opl_render_command();

// All of them, in the order `kova --help` lists them.
inline std::vector<Subcommand> all_commands() {
  return {
      demo_command(), assets_command(), pix_command(),    pal_command(),
      pack_command(), play_command(),   record_command(), opl_render_command(),
  };
}

}  // namespace kova::tools
