// play_wav IN.WAV OUT.WAV: plays a WAV file through the sound driver's voice
// services on a virtual PC with a Sound Blaster, streamed from disk as a DOS
// program would, and writes what the PC sounded while it played to OUT.WAV
// (16-bit mono at 44100 Hz).
//
// The driver opens the file itself, by its DOS name, in the PC's DOS folder
// (the folder IN.WAV is in), so IN.WAV needs an 8.3 name such as TONE.WAV.
// It plays the canonical WAV form: a 44-byte header, 8-bit unsigned mono.
#include <cstdio>
#include <filesystem>
#include <string>

#include <kova/kvlib.h>
#include <kova/pc.h>

#include "wav_recording.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: play_wav IN.WAV OUT.WAV\n");
    return 2;
  }
  const fs::path in = fs::absolute(argv[1]);
  if (!fs::is_regular_file(in)) {
    std::fprintf(stderr, "play_wav: %s: no such file\n", argv[1]);
    return 1;
  }
  kova::PcConfig config;
  config.dos_folder = in.parent_path().string();  // what the program sees as its current directory
  kova::Pc pc(config);
  WavRecording out(pc, argv[2]);
  if (!out.open()) {
    std::fprintf(stderr, "play_wav: %s: cannot be written\n", argv[2]);
    return 1;
  }
  const std::string name = in.filename().string();

  // The DOS program. Its kv_ calls raise interrupt 0x63 on the virtual PC.
  const int status = run_on(pc, [&]() -> int {
    kova::kv_driver_start();
    if (kova::kv_dsp_detect() == -1) {
      kova::rtl::printf("No Sound Blaster answered.\n");
      kova::kv_driver_shutdown();
      return 1;
    }
    out.start();  // the card's detection before this was silence
    if (kova::kv_wav_stream_file(name.c_str()) == -1) {
      kova::rtl::printf("The driver could not open %s.\n", name.c_str());
      kova::kv_dsp_release();
      kova::kv_driver_shutdown();
      return 1;
    }
    // A voice moves only when it is polled: let the timer's background work
    // refill the DMA ring, and idle until the voice has played its last byte.
    kova::kv_voice_autopoll(1);
    while (kova::kv_voice_busy()) idle(pc, 10);
    out.stop();  // what follows is the shutdown
    kova::kv_voice_autopoll(0);
    kova::kv_dsp_release();
    kova::kv_driver_shutdown();
    return 0;
  });
  return out.finish(status);
}
