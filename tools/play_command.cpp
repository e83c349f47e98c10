// kova play: plays a sound file through the driver on the virtual PC and
// writes what the PC sounded to a WAV file.
//
// One function per mode, each a program run on its own PC:
//   play_voice  a VOC or WAV file, streamed by service 5 or 59
//   play_raw    raw samples at a given rate and pack mode, by service 63
//   play_mixed  up to eight WAV or VOC images through the sample mixer
//               (tools/play_mixer.*)
//   --output speaker: a VOC or WAV image on the PC speaker (tools/play_speaker.*)
// They share the option parsing, the PC with its WAV sink (render_run), and
// the wait for the end of the voice (wait_voice).
#include <fstream>
#include <functional>
#include <optional>
#include <iostream>

#include "kvlib/kvlib.h"
#include "pc/host/wav_file.h"
#include "pc/pc.h"
#include "tools/commands.h"
#include "tools/dos_path.h"
#include "tools/host_files.h"
#include "tools/live_frontend.h"
#include "tools/options.h"
#include "tools/play_song.h"
#include "tools/play_mixer.h"
#include "tools/play_speaker.h"
#include "tools/progress.h"
#include "tools/render_start.h"
#include "tools/sound_card_options.h"

namespace kova::tools {

namespace {

struct PlayOptions {
  std::vector<std::string> files;
  bool raw = false;
  long rate = 0;
  long pack = 0;
  bool mixer = false;
  bool mixer_option = false;  // --pitch, --volume or --loop-seconds given
  MixerOptions mixing;
  std::string output;  // the WAV file to write; empty: live output
  bool speaker = false;  // --output speaker: the PC speaker instead of the DSP
  std::optional<unsigned> tick_rate;
  std::optional<double> seconds;
  bool from_power_on = false;  // the WAV file from the PC's power-on, not from the sound's start
  PcConfig pc;
};

int fail(const std::string& message) {
  std::cerr << "kova play: " << message << "\n";
  return 1;
}

// Parses the options; returns a usage status (2) or -1 to go on.
int parse(const Args& args, PlayOptions& o) {
  OptionReader r("play", args);
  while (r.next()) {
    int status = -1;
    double n = 0;
    if (take_sound_card_option(r, o.pc, status)) {
      if (status >= 0) return status;
    } else if (r.is("-o")) {
      if (!r.value(o.output)) return r.error();
    } else if (r.is("--output")) {
      std::string device;
      if (!r.value(device)) return r.error();
      if (device == "speaker") {
        o.speaker = true;
      } else if (device != "dsp") {
        return r.fail("--output takes dsp (the default) or speaker for sound files; fm, mpu or speaker for songs");
      }
    } else if (r.is("--tick-rate")) {
      if (!r.number(n, 1, 65535) || n != double(long(n))) return r.fail("--tick-rate takes a whole number from 1 to 65535");
      o.tick_rate = unsigned(n);
    } else if (r.is("--seconds")) {
      if (!r.number(n, 0.001, 86400)) return r.fail("--seconds takes a number of seconds above 0");
      o.seconds = n;
    } else if (r.is("--from-power-on")) {
      o.from_power_on = true;
    } else if (r.is("--raw")) {
      o.raw = true;
    } else if (r.is("--rate")) {
      if (!r.number(n, 16, 65535) || n != double(long(n))) return r.fail("--rate takes a sample rate of 16 to 65535 Hz");
      o.rate = long(n);
    } else if (r.is("--pack")) {
      if (!r.number(n, 0, 3) || n != double(long(n)))
        return r.fail("--pack takes 0 (8-bit), 1 (4-bit), 2 (2.6-bit) or 3 (2-bit ADPCM)");
      o.pack = long(n);
    } else if (r.is("--mixer")) {
      o.mixer = true;
    } else if (r.is("--pitch")) {
      if (!r.number(n, 0, 65535) || n != double(long(n)))
        return r.fail("--pitch takes a note number (0 to 127) or a frequency (128 to 65535 Hz)");
      o.mixing.pitch = std::uint16_t(n);
      o.mixer_option = true;
    } else if (r.is("--volume")) {
      if (!r.number(n, 0, 63) || n != double(long(n))) return r.fail("--volume takes 0 to 63");
      o.mixing.volume = int(n);
      o.mixer_option = true;
    } else if (r.is("--loop-seconds")) {
      if (!r.number(o.mixing.loop_seconds, 0, 3600)) return r.fail("--loop-seconds takes 0 to 3600 seconds");
      o.mixer_option = true;
    } else if (r.positional()) {
      o.files.push_back(r.current());
    } else {
      return r.unknown();
    }
  }
  if (o.mixer && (o.raw || o.rate != 0 || o.pack != 0))
    return r.fail("--mixer plays WAV and VOC images; --raw, --rate and --pack do not go with it");
  if (!o.mixer && o.mixer_option) return r.fail("--pitch, --volume and --loop-seconds go with --mixer");
  if (o.mixer && (o.files.empty() || o.files.size() > 8)) return r.fail("--mixer takes 1 to 8 files, one per channel");
  if (!o.mixer && o.files.size() != 1)
    return r.fail(o.files.empty() ? "give a file to play" : "give one file to play");
  if (o.raw && o.rate == 0) return r.fail("--raw needs --rate R");
  if (o.speaker && (o.raw || o.mixer)) return r.fail("--output speaker plays one VOC or WAV file");
  if (!o.speaker && o.tick_rate) return r.fail("--tick-rate goes with --output speaker");
  if (o.speaker && o.output.empty()) return r.fail("--output speaker renders to a WAV file: give -o OUT.wav");
  if (!o.raw && (o.rate != 0 || o.pack != 0)) return r.fail("--rate and --pack go with --raw");
  if (o.output.empty() && !LiveFrontend::available())
    return r.fail("live output needs a display and the live front end; give -o OUT.wav to write what the PC sounds");
  return -1;
}

// Runs `program` on a PC built from the options over `dos_folder`, with
// what the PC sounds written to the output WAV file from the moment the
// program says its sound starts (`trim.start_at`), or from power-on with
// --from-power-on; or played live (paced to the host's clock) without a
// file. The program returns the exit status.
using Program = std::function<int(Pc&, StartTrim& trim)>;
int render_run(const PlayOptions& o, const std::string& dos_folder, const std::string& name, const Program& program) {
  PcConfig config = o.pc;
  config.dos_folder = dos_folder;
  // Rendering, the machine has little else to do: the OPL2 is synthesized
  // inline rather than by a thread that would mostly wait.
  if (!o.output.empty()) config.opl2_thread = false;
  Pc pc(config, &std::cerr);
  AudioBus& bus = pc.machine().audio();
  WavWriter wav;
  LiveFrontend live;
  if (!o.output.empty()) {
    if (!wav.open(o.output, bus.host_rate())) return fail(quoted(o.output) + ": cannot be written");
  } else {
    std::string error;
    if (!live.open(pc.machine(), "kova play", false, error))
      return fail("no live audio (" + error + "); give -o OUT.wav to write what the PC sounds");
    pc.machine().set_time_limit(Scheduler::kNever);  // a person listens as long as it lasts
  }
  // Live, everything plays as it comes.
  StartTrim trim(o.output.empty() ? *live.audio_sink() : static_cast<AudioSink&>(wav),
                 o.from_power_on || o.output.empty());
  bus.set_sink(&trim);
  int status = pc.run([&] {
    int s = program(pc, trim);
    // Live, the device still holds the last moments: let them play.
    if (o.output.empty()) pc.machine().run_until(pc.machine().now() + ticks_from_ms(300));
    return s;
  });
  bus.render_until(pc.machine().now());
  bus.set_sink(nullptr);
  live.close();
  if (!o.output.empty() && !wav.close()) return fail(quoted(o.output) + ": write failed");
  if (status == 0 && !o.output.empty()) {
    std::cout << name << ": " << std::fixed;
    std::cout.precision(2);
    std::cout << double(bus.samples_emitted() - trim.left_out()) / bus.host_rate() << " s written to " << o.output
              << left_out_note(trim.left_out(), bus.host_rate(), "the driver's start and the card's detection") << "\n";
  }
  return status;
}

// The program's sound starts now: the WAV file begins here.
void sound_starts(Pc& pc, StartTrim& trim) { trim.start_at(pc.machine().audio().sample_at(pc.machine().now())); }

// Starts the driver and finds the card; false (after a message) when none answers.
bool start_driver() {
  kv_driver_start();
  if (kv_dsp_detect() != -1) return true;
  kv_driver_shutdown();
  std::cerr << "kova play: no Sound Blaster answered on the virtual PC\n";
  return false;
}

void stop_driver() {
  kv_dsp_release();
  kv_driver_shutdown();
}

// Idles the PC, the background work polling the voice, until service 8 says
// the voice ended.
void wait_voice(Pc& pc, const std::string& name) {
  Machine& m = pc.machine();
  Progress progress("playing " + name);
  kv_voice_autopoll(1);
  Ticks start = m.now();
  while (kv_voice_busy()) {
    m.run_until(m.now() + ticks_from_ms(20));
    progress.update(seconds_from_ticks(m.now() - start));
  }
}

enum class Format { kVoc, kWav, kUnknown };

Format sniff(const std::string& path) {
  char head[20] = {};
  std::ifstream(path, std::ios::binary).read(head, sizeof head);
  if (std::string(head, 19) == "Creative Voice File") return Format::kVoc;
  if (std::string(head, 4) == "RIFF" && std::string(head + 8, 4) == "WAVE") return Format::kWav;
  return Format::kUnknown;
}

int play_voice(const PlayOptions& o, const DosPath& file) {
  Format format = sniff(o.files[0]);
  if (format == Format::kUnknown)
    return fail(quoted(o.files[0]) + ": neither a VOC nor a WAV file (raw samples play with --raw --rate R)");
  return render_run(o, file.folder, o.files[0], [&](Pc& pc, StartTrim& trim) {
    if (!start_driver()) return 1;
    sound_starts(pc, trim);
    int started = format == Format::kVoc ? kv_voc_stream_file(file.dos_name.c_str())
                                         : kv_wav_stream_file(file.dos_name.c_str());
    if (started == -1) {
      stop_driver();
      return fail(quoted(o.files[0]) + ": the driver could not start it");
    }
    wait_voice(pc, file.dos_name);
    stop_driver();
    return 0;
  });
}

int play_raw(const PlayOptions& o, const DosPath& file) {
  return render_run(o, file.folder, o.files[0], [&](Pc& pc, StartTrim& trim) {
    if (!start_driver()) return 1;
    sound_starts(pc, trim);
    if (kv_raw_stream_file(file.dos_name.c_str(), unsigned(o.rate), int(o.pack)) == -1) {
      stop_driver();
      return fail(quoted(o.files[0]) + ": the driver could not start it");
    }
    wait_voice(pc, file.dos_name);
    stop_driver();
    return 0;
  });
}

int play_mixed(const PlayOptions& o, const DosPath& first) {
  std::vector<MixerImage> images;
  std::string error;
  if (!read_mixer_images(o.files, images, error)) return fail(error);
  return render_run(o, first.folder, o.files[0], [&](Pc& pc, StartTrim& trim) {
    if (!start_driver()) return 1;
    sound_starts(pc, trim);
    bool mixed = mix_images(pc, o.mixing, images, error);
    stop_driver();
    return mixed ? 0 : fail(error);
  });
}

int run_play(const Args& args) {
  if (names_a_song(args)) return play_song(args);  // MIDI and CMF files through the sequencer
  PlayOptions o;
  if (int status = parse(args, o); status >= 0) return status;
  DosPath file;
  std::string error;
  if (!dos_path_of(o.files[0], file, error)) return fail(error);
  if (o.mixer) return play_mixed(o, file);
  if (o.speaker) return play_speaker({o.files[0], o.output, o.tick_rate, o.seconds}, std::cerr, std::cerr);
  return o.raw ? play_raw(o, file) : play_voice(o, file);
}

}  // namespace

Subcommand play_command() {
  return {"play", "play a VOC, WAV, raw, MIDI or CMF file through the driver",
          std::string("usage: kova play FILE.VOC|FILE.WAV -o OUT.wav [options]\n"
                      "       kova play --raw --rate R [--pack M] FILE -o OUT.wav [options]\n"
                      "       kova play --mixer A.WAV [B.WAV ...] -o OUT.wav [--pitch N] [--volume V]\n"
                      "                 [--loop-seconds S] [options]\n"
                      "       kova play --output speaker FILE.VOC|FILE.WAV -o OUT.wav [--tick-rate R]\n\n"
                      "Plays a sound file on the virtual PC through the Kova driver, the DMA\n"
                      "controller and the Sound Blaster's DSP, and writes everything the PC\n"
                      "sounded (from the sound's start until its end) to OUT.wav, or plays\n"
                      "it live when there is no -o and a display with the live front end. The\n"
                      "file's folder is the PC's DOS folder; a name that is not a DOS 8.3 name\n"
                      "is reached through its short alias.\n\n"
                      "  -o OUT.wav            the WAV file to write (16-bit mono, 44100 Hz), from\n"
                      "                        where the sound starts\n"
                      "  --from-power-on       OUT.wav from the PC's power-on instead: the driver's\n"
                      "                        start and the card's detection first\n"
                      "  --output speaker      play on the PC speaker by pulse-width modulation\n"
                      "                        (no sound card needed) instead of the DSP\n"
                      "  --tick-rate R         speaker playback ticks per second (4661 to 65535)\n"
                      "  --seconds S           with --output speaker: stop after S seconds at most\n"
                      "  --raw                 FILE holds raw samples without a header\n"
                      "  --rate R              their sample rate in Hz (16 to 65535)\n"
                      "  --pack M              0 8-bit unsigned (default), 1 4-bit, 2 2.6-bit,\n"
                      "                        3 2-bit ADPCM (the first byte a reference byte)\n"
                      "  --mixer               up to eight WAV or VOC images at once through the\n"
                      "                        driver's sample mixer, one channel each, in order\n"
                      "  --pitch N             a note number (57 plays as recorded, 69 an octave\n"
                      "                        up) or, from 128, a frequency in Hz (440 as recorded)\n"
                      "  --volume V            channel volume, 0 to 63 (default 63)\n"
                      "  --loop-seconds S      looping images loop S seconds (default 2), then\n"
                      "                        play on to their end\n") +
              kSoundCardUsage + "\n" + kPlaySongUsage,
          run_play};
}

}  // namespace kova::tools
