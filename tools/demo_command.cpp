// kova demo: the demonstration on the virtual PC, live in a window or
// rendered headless into a folder.
#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "tools/commands.h"
#include "tools/demo_run.h"
#include "tools/live_frontend.h"
#include "tools/options.h"
#include "tools/sound_card_options.h"

namespace kova::tools {

namespace {

// The display the environment names, for messages.
std::string display_name() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    const char* value = std::getenv(name);
    if (value && *value) return std::string(name) + "=" + value;
  }
  return "none";
}

int run_demo_command(const Args& args) {
  DemoRunOptions o;
  bool render = false;
  OptionReader r("demo", args);
  while (r.next()) {
    int status = -1;
    if (take_sound_card_option(r, o.config, status)) {
      if (status >= 0) return status;
    } else if (r.is("--render")) {
      if (!r.value(o.render_dir)) return r.error();
      render = true;
    } else if (r.is("--dir")) {
      if (!r.value(o.asset_dir)) return r.error();
    } else if (r.is("--seconds")) {
      double s = 0;
      if (!r.number(s, 0.0, 86400.0)) return r.error();
      o.key_at = s;
    } else if (r.is("--live-log")) {
      if (!r.value(o.live_log)) return r.error();
    } else if (r.is("--frames")) {
      double n = 0;
      if (!r.number(n, 1.0, 1e9)) return r.error();
      o.frames_every = int(n);
    } else {
      return r.unknown();
    }
  }
  if (render && !o.live_log.empty()) return r.fail("--live-log goes with a live run, not with --render");
  o.progress = isatty(2) != 0;
  if (!render) {
    // Live when it can be; headless, saying why, when there is no display.
    const char* why = nullptr;
    if (!LiveFrontend::built())
      why = "this build of kova has no live window (SDL2 was not found when it was configured)";
    else if (!LiveFrontend::available()) why = "no display (DISPLAY is not set)";
    if (!why) {
      try {
        return run_demo_live(o);
      } catch (const NoLiveWindow& e) {
        std::cerr << "kova demo: cannot open a window on the display (" << display_name() << "): " << e.what()
                  << "\nkova demo: check DISPLAY, or give --render DIR to render the demonstration headless\n";
        return 1;
      }
    }
    o.render_dir = "kova-demo";
    std::cerr << "kova demo: " << why << "; rendering headless into ./kova-demo\n";
  }
  return run_demo_headless(o);
}

}  // namespace

Subcommand demo_command() {
  return {
      "demo", "run the demonstration (live window, or rendered headless)",
      std::string("usage: kova demo [--render DIR] [--seconds S] [--frames N] [--dir DIR]\n"
                  "                 [--live-log FILE] [--sb-port P] [--sb-irq N] [--no-sound-card]\n\n"
                  "Runs the Kova demonstration on the virtual PC with its generated files.\n"
                  "With a display and the live front end it opens a window with sound and keys:\n"
                  "the picture at the largest whole scale that fits, Alt+Enter for full screen,\n"
                  "a key ends it (not Shift, Ctrl or Alt alone), as does closing the window.\nWithout a display it "
                  "renders headless into ./kova-demo and says so; without an audio device it\n"
                  "runs silent and says so.\n\n"
                  "  --render DIR      render headless as fast as possible: DIR/demo.wav, every\n"
                  "                    N-th frame as DIR/frame-NNNNN.png and DIR/contact.png (at\n"
                  "                    most 24 of them, evenly chosen); an earlier render there\n"
                  "                    is replaced, other files are left alone\n"
                  "  --seconds S       press a key at virtual time S (otherwise the demonstration\n"
                  "                    ends with its text)\n"
                  "  --frames N        keep every N-th displayed frame (default 60: about one a second)\n"
                  "  --dir DIR         use the demonstration's files from DIR instead\n"
                  "  --live-log FILE   live: write when each frame was shown and its sound left\n"
                  "                    the audio device, and a summary (also on stderr)\n") +
          kSoundCardUsage +
          "\nA live run lasts until the demonstration ends. A headless run still going an\n"
          "hour of virtual time after its key (or its start) stops with an error: only\n"
          "a program that never ends gets there.\n"
          "Standard output carries the demonstration's console lines only.\n",
      run_demo_command};
}

}  // namespace kova::tools
