// mixer A.WAV B.WAV C.WAV OUT.WAV: sounds three WAV samples at once through
// the sound driver's polyphonic mixer on a virtual PC with a Sound Blaster,
// and writes what the PC sounded to OUT.WAV (16-bit mono at 44100 Hz).
//
// The mixer adds up to eight 8-bit samples in software into the DMA ring,
// which the card plays at 18181 Hz. Each sample is a canonical WAV image
// (44-byte header, 8-bit unsigned mono, under 64 KiB) in the PC's DOS folder
// (the folder of A.WAV) under an 8.3 name. Playback starts 64 bytes into
// each image, past its header.
#include <cstdio>
#include <filesystem>
#include <string>

#include <kova/kvlib.h>
#include <kova/pc.h>

#include "wav_recording.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: mixer A.WAV B.WAV C.WAV OUT.WAV\n");
    return 2;
  }
  std::string names[3];
  for (int i = 0; i < 3; ++i) {
    const fs::path p = fs::absolute(argv[1 + i]);
    if (!fs::is_regular_file(p) || p.parent_path() != fs::absolute(argv[1]).parent_path()) {
      std::fprintf(stderr, "mixer: %s: give three files in one folder\n", argv[1 + i]);
      return 1;
    }
    names[i] = p.filename().string();
  }
  kova::PcConfig config;
  config.dos_folder = fs::absolute(argv[1]).parent_path().string();
  kova::Pc pc(config);
  WavRecording out(pc, argv[4]);
  if (!out.open()) {
    std::fprintf(stderr, "mixer: %s: cannot be written\n", argv[4]);
    return 1;
  }

  const int status = run_on(pc, [&]() -> int {
    kova::kv_driver_start();
    if (kova::kv_dsp_detect() == -1) {
      kova::rtl::printf("No Sound Blaster answered.\n");
      kova::kv_driver_shutdown();
      return 1;
    }
    kova::FarPtr images[3];
    for (int c = 0; c < 3; ++c) {
      images[c] = kova::kv_load_asset(names[c].c_str());
      if (images[c].is_null()) {
        kova::rtl::printf("Cannot load %s.\n", names[c].c_str());
        for (int k = 0; k < c; ++k) kova::rtl::farfree(images[k]);
        kova::kv_driver_release();
        return 1;
      }
    }
    out.start();
    // The mixer adds the channels without clipping: a byte that overflows
    // wraps. Three channels at volume 42 of 63 stay in range.
    kova::kv_poly_begin();
    for (int c = 0; c < 3; ++c) {
      kova::kv_poly_volume(c, 42);
      kova::kv_poly_sound_wav(images[c], c, 57);  // pitch 57: the recorded rate
    }
    // The timer's background work mixes behind the DMA controller; idle
    // until every channel has reached its end, then for one lap of the
    // ring (about 113 ms), which still holds the last mixed bytes.
    while (kova::kv_poly_sounding(0) || kova::kv_poly_sounding(1) || kova::kv_poly_sounding(2)) idle(pc, 10);
    idle(pc, 120);
    out.stop();  // what follows is the shutdown
    kova::kv_poly_end();
    for (kova::FarPtr image : images) kova::rtl::farfree(image);
    kova::kv_driver_release();
    return 0;
  });
  return out.finish(status);
}
