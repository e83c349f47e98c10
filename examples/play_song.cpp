// play_song SONG.MID OUT.WAV [SECONDS]: plays a Standard MIDI File through
// the sound driver's sequencer on the OPL2 FM chip of a virtual PC, and
// writes what the PC sounded from the song's start to its end (or for at most
// SECONDS) to OUT.WAV (16-bit mono at 44100 Hz).
//
// The program loads the song into far memory with kv_load_asset, by its DOS
// name in the PC's DOS folder (the folder SONG.MID is in), so the file needs
// an 8.3 name; a song must fit in 64 KiB.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <kova/kvlib.h>
#include <kova/pc.h>

#include "wav_recording.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: play_song SONG.MID OUT.WAV [SECONDS]\n");
    return 2;
  }
  const fs::path in = fs::absolute(argv[1]);
  const double seconds = argc == 4 ? std::atof(argv[3]) : 600.0;
  if (!fs::is_regular_file(in) || seconds <= 0) {
    std::fprintf(stderr, "play_song: %s\n", seconds <= 0 ? "SECONDS must be above 0" : "no such song file");
    return 1;
  }
  kova::PcConfig config;
  config.dos_folder = in.parent_path().string();
  kova::Pc pc(config);
  WavRecording out(pc, argv[2]);
  if (!out.open()) {
    std::fprintf(stderr, "play_song: %s: cannot be written\n", argv[2]);
    return 1;
  }
  const std::string name = in.filename().string();

  const int status = run_on(pc, [&]() -> int {
    kova::kv_driver_start();
    // The FM chip needs no detection, but on a Sound Blaster its sound goes
    // through the card's mixer chip: detection resets the mixer, which
    // leaves the FM level 12 dB down, so open it fully.
    if (kova::kv_dsp_detect() != -1) kova::kv_mix_fm(15, 15);
    kova::FarPtr song = kova::kv_load_asset(name.c_str());
    if (song.is_null()) {
      kova::rtl::printf("Cannot load %s.\n", name.c_str());
      kova::kv_driver_shutdown();
      return 1;
    }
    kova::kv_song_loop(0);  // play the song once: by default it starts again at its end
    out.start();            // the file starts with the song
    kova::kv_midi_start_image(song);
    if (!kova::kv_song_busy()) {
      kova::rtl::printf("%s is not a MIDI file the sequencer plays.\n", name.c_str());
      kova::rtl::farfree(song);
      kova::kv_driver_shutdown();
      return 1;
    }
    // The sequencer moves one MIDI tick per timer interrupt: idle until the
    // last track ends (or the time is up).
    const kova::Ticks end = pc.machine().now() + kova::ticks_from_seconds(seconds);
    while (kova::kv_song_busy() && pc.machine().now() < end) idle(pc, 10);
    out.stop();
    kova::kv_song_halt();
    kova::rtl::farfree(song);
    kova::kv_dsp_release();
    kova::kv_driver_shutdown();
    return 0;
  });
  return out.finish(status);
}
