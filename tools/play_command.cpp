// kova play: plays a file through the driver on the virtual PC, into a WAV
// file or live.
//
// The way in is the same for every mode: the options are parsed and checked
// (tools/play_options.*), the outputs are checked against the inputs before
// anything is opened, the first file's content (or --mixer, --raw) chooses
// the mode, the files are read and made into what the mode's player takes
// (tools/sound_image.*, tools/host_formats.*), and one mode runs:
//   play_voice    a VOC or WAV file, or raw samples, through the DSP (tools/play_voice.*)
//   play_mixed    up to eight images through the sample mixer (tools/play_mixer.*)
//   play_speaker  a VOC or WAV image on the PC speaker (tools/play_speaker.*)
//   play_song     a MIDI or CMF song through the sequencer (tools/play_song.*)
#include <filesystem>

#include "kvlib/kvlib.h"
#include "pc/pc.h"
#include "tools/commands.h"
#include "tools/dos_path.h"
#include "tools/host_files.h"
#include "tools/host_formats.h"
#include "tools/output_file.h"
#include "tools/play_mixer.h"
#include "tools/play_options.h"
#include "tools/play_output.h"
#include "tools/play_song.h"
#include "tools/play_speaker.h"
#include "tools/play_voice.h"
#include "tools/progress.h"
#include "tools/render_start.h"
#include "tools/sound_image.h"

namespace kova::tools {

namespace {

namespace fs = std::filesystem;

int fail(const std::string& message) {
  error_line("play", message);
  return 1;
}

// The mode the first file's content asks for, unless an option chose it;
// false with `error` when the file is nothing kova plays.
bool mode_of(const PlayOptions& o, const Bytes& first, PlayMode& mode, std::string& error) {
  if (o.mixer) {
    mode = PlayMode::kMixer;
    return true;
  }
  if (o.raw) {
    mode = PlayMode::kRaw;
    return true;
  }
  const FileKind kind = identify(first);
  switch (kind) {
    case FileKind::kMidi:
    case FileKind::kRmid:
    case FileKind::kCmf: mode = PlayMode::kSong; return true;
    case FileKind::kWav:
    case FileKind::kVoc: mode = o.device == "speaker" ? PlayMode::kSpeaker : PlayMode::kVoice; return true;
    default: break;
  }
  error = quote(o.files[0]) +
          (first.empty()                ? " is empty"
           : kind == FileKind::kUnknown ? " is no file kova knows"
                                        : " is " + describe(kind)) +
          ", not a sound or a song (raw samples play with --raw --rate R)";
  return false;
}

// Where the driver finds a file of the host: its own folder when the bytes
// are the file's own, else a private folder holding `bytes` as `dos_name`.
bool place_for_dos(const std::string& file, bool unchanged, const Bytes& bytes, const char* dos_name,
                   const ScratchFolder& scratch, VoiceFile& out, std::string& error) {
  DosPath path;
  if (unchanged && file != "-" && dos_path_of(file, path, error)) {
    out.folder = path.folder;
    out.dos_name = path.dos_name;
    return true;
  }
  if (scratch.path().empty() || !write_output((scratch.path() / dos_name).string(), bytes, error)) {
    error = "cannot make a temporary folder for the converted file";
    return false;
  }
  out.folder = scratch.path().string();
  out.dos_name = dos_name;
  return true;
}

int play_sound_on_dsp(const PlayOptions& o, const Bytes& file) {
  VoiceFile voice{o.files[0], "", "", false, 0.0};
  SoundImage image;
  std::string error;
  if (o.raw) {
    image.bytes = file;
  } else {
    if (!prepare_sound(file, SoundPath::kDsp, o.strict, image, error)) return fail(quote(o.files[0]) + " " + error);
    if (!image.conversion.empty()) note("play", quote(o.files[0]) + ": " + image.conversion);
    voice.voc = image.voc;
    voice.seconds = image.seconds;
  }
  ScratchFolder scratch;
  const char* dos_name = o.raw ? "KOVA.RAW" : image.voc ? "KOVA.VOC" : "KOVA.WAV";
  if (!place_for_dos(o.files[0], o.raw || image.unchanged, image.bytes, dos_name, scratch, voice, error))
    return fail(error);
  return play_voice(o, voice);
}

int play_on_speaker(const PlayOptions& o, const Bytes& file) {
  SoundImage image;
  std::string error;
  if (!prepare_sound(file, SoundPath::kSpeaker, o.strict, image, error))
    return fail(quote(o.files[0]) + " " + error);
  if (!image.conversion.empty()) note("play", quote(o.files[0]) + ": " + image.conversion);
  return play_speaker(o, o.files[0], image);
}

int play_mixed(const PlayOptions& o, Bytes first) {
  std::vector<MixerImage> images;
  for (std::size_t i = 0; i < o.files.size(); ++i) {
    Bytes file;
    std::string error;
    if (i == 0) file.swap(first);
    else if (!read_input(o.files[i], file, error)) return fail(error);
    SoundImage image;
    if (!prepare_sound(file, SoundPath::kMixer, o.strict, image, error))
      return fail(quote(o.files[i]) + " " + error);
    if (!image.conversion.empty()) note("play", quote(o.files[i]) + ": " + image.conversion);
    images.push_back(mixer_image(o.files[i], image.bytes, image.voc));
    if (std::string why = mixer_step_problem(images.back(), o.mixing.pitch); !why.empty())
      return fail(quote(o.files[i]) + ": " + why);
  }
  MixerOptions mixing = o.mixing;
  mixing.limit_seconds = o.seconds;
  const std::string label = images.size() == 1 ? o.files[0] : std::to_string(images.size()) + " files";
  return render_on_pc(o, "", [&](Pc& pc, StartTrim& trim) {
    if (!start_driver()) return 1;
    sound_starts(pc, trim);
    double seconds = 0.0;
    bool cut = false;
    std::string error;
    const bool mixed = mix_images(pc, mixing, images, seconds, cut, error);
    stop_driver();
    if (!mixed) return fail(error);
    if (cut) note("play", seconds_limit_note(*o.seconds));
    note("play", play_summary(o, label, seconds, "through the mixer", pc, trim));
    return 0;
  });
}

int play_song_file(PlayOptions& o, const Bytes& first) {
  SongFiles files;
  std::string error;
  if (!read_song_files(o, first, files, error)) return fail(error);
  if (!files.conversion.empty()) note("play", quote(o.files[0]) + ": " + files.conversion);
  const SongPrep& prep = files.prep;
  if (prep.default_tempo)
    note("play", quote(o.files[0]) +
                     " has no tempo event before its first note: it plays at the standard's 120 beats "
                     "a minute (--strict: a tick per timer interrupt, as the driver has it)");
  if (prep.rhythm) {
    std::string line =
        quote(o.files[0]) + ": rhythm mode, " + std::to_string(prep.drum_notes) + " drum notes on MIDI channel 10";
    if (prep.dropped_notes > 0)
      line +=
          ", " + std::to_string(prep.dropped_notes) + " of them dropped (no percussion instrument for those notes)";
    for (const auto& [from, to] : prep.moved)
      line += "; channel " + std::to_string(from) + " moved to " + std::to_string(to);
    note("play", line);
  }
  return play_song(o, files);
}

std::vector<std::string> inputs_of(const PlayOptions& o) {
  std::vector<std::string> in = o.files;
  if (!o.bank.empty()) in.push_back(o.bank);
  for (const auto& [slot, path] : o.instruments) in.push_back(path);
  return in;
}

std::vector<std::string> outputs_of(const PlayOptions& o) {
  std::vector<std::string> out;
  if (!o.output.empty()) out.push_back(o.output);
  if (!o.capture.empty()) out.push_back(o.capture);
  return out;
}

}  // namespace

int run_play(const Args& args) {
  PlayOptions o;
  if (int status = parse_play_options(args, o); status >= 0) return status;
  if (std::string why = check_outputs(inputs_of(o), outputs_of(o)); !why.empty()) return usage_error("play", why);
  Bytes first;
  std::string error;
  PlayMode mode = PlayMode::kVoice;
  if (!read_input(o.files[0], first, error)) return fail(error);
  if (!mode_of(o, first, mode, error)) return fail(error);
  if (int status = check_play_mode(mode, o); status >= 0) return status;
  if (mode == PlayMode::kSong && o.device == "mpu" && o.capture.empty() && !o.output.empty() && o.output != "-") {
    o.capture = fs::path(o.output).replace_extension("").string() + "-mpu.mid";
    if (std::string why = check_outputs(inputs_of(o), outputs_of(o)); !why.empty()) return usage_error("play", why);
  }
  switch (mode) {
    case PlayMode::kVoice:
    case PlayMode::kRaw: return play_sound_on_dsp(o, first);
    case PlayMode::kSpeaker: return play_on_speaker(o, first);
    case PlayMode::kMixer: return play_mixed(o, std::move(first));
    case PlayMode::kSong: return play_song_file(o, first);
  }
  return 1;
}

Subcommand play_command() {
  return {"play", "play a sound or a song through the driver, live or into a WAV file", play_usage(), run_play};
}

}  // namespace kova::tools
