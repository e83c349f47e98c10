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

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: play_wav IN.WAV OUT.WAV\n");
    return 2;
  }
  const fs::path in = fs::absolute(argv[1]);
  const std::string out_path = argv[2];
  if (!fs::is_regular_file(in)) {
    std::fprintf(stderr, "play_wav: %s: no such file\n", argv[1]);
    return 1;
  }

  kova::PcConfig config;
  config.dos_folder = in.parent_path().string();  // what the program sees as its current directory
  kova::Pc pc(config);
  kova::Machine& machine = pc.machine();
  kova::AudioBus& audio = machine.audio();
  // Written beside OUT.WAV and moved into place only when the run succeeds.
  const std::string part_path = out_path + ".part";
  kova::WavWriter out;
  if (!out.open(part_path, audio.host_rate())) {
    std::fprintf(stderr, "play_wav: %s: cannot be written\n", out_path.c_str());
    return 1;
  }
  const std::string name = in.filename().string();

  // The DOS program. Its kv_ calls raise interrupt 0x63 on the virtual PC.
  auto program = [&]() -> int {
    kova::kv_driver_start();
    if (kova::kv_dsp_detect() == -1) {
      kova::rtl::printf("No Sound Blaster answered.\n");
      kova::kv_driver_shutdown();
      return 1;
    }
    // Everything the PC sounds from here on goes to the file: the card's
    // detection before it was silence.
    audio.render_until(machine.now());
    audio.set_sink(&out);
    if (kova::kv_wav_stream_file(name.c_str()) == -1) {
      kova::rtl::printf("The driver could not open %s.\n", name.c_str());
      kova::kv_dsp_release();
      kova::kv_driver_shutdown();
      return 1;
    }
    // A voice moves only when it is polled: let the timer's background work
    // refill the DMA ring, and idle until the voice has played its last byte.
    kova::kv_voice_autopoll(1);
    while (kova::kv_voice_busy()) machine.run_until(machine.now() + kova::ticks_from_ms(10));
    audio.render_until(machine.now());  // the file ends here: what follows is the shutdown
    audio.set_sink(nullptr);
    kova::kv_voice_autopoll(0);
    kova::kv_dsp_release();
    kova::kv_driver_shutdown();
    return 0;
  };

  int status;
  try {
    status = pc.run(program);
  } catch (const kova::GuestFault& fault) {
    std::fprintf(stderr, "play_wav: the virtual PC stopped: %s\n", fault.what());
    status = 3;
  }
  audio.set_sink(nullptr);  // a run that failed before its end leaves no file
  if (!out.close() && status == 0) {
    std::fprintf(stderr, "play_wav: writing %s failed\n", out_path.c_str());
    status = 1;
  }
  std::error_code ignored;
  if (status == 0)
    fs::rename(part_path, out_path);
  else
    fs::remove(part_path, ignored);
  return status;
}
