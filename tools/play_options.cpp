#include "tools/play_options.h"

#include <algorithm>
#include <cstring>

#include "driver/poly/pitch.h"
#include "tools/options.h"
#include "tools/progress.h"
#include "tools/sound_card_options.h"
#include "tools/sound_image.h"

namespace kova::tools {

namespace {

// Takes a whole number within [low, high] into `out`, or says what the option takes.
template <typename T>
std::string whole(const std::string& v, long low, long high, T& out, const std::string& takes) {
  long n = 0;
  if (!parse_whole(v, low, high, n)) return takes + ", not '" + v + "'";
  out = T(n);
  return {};
}

std::string take_output(const std::string& v, PlayOptions& o) {
  if (v.empty()) return "-o takes the WAV file to write ('-' for standard output)";
  o.output = v;
  return {};
}

std::string take_seconds(const std::string& v, PlayOptions& o) {
  double s = 0;
  if (!parse_number(v, 0.001, 86400.0, s)) return "--seconds takes a number of seconds above 0, not '" + v + "'";
  o.seconds = s;
  return {};
}

std::string take_device(const std::string& v, PlayOptions& o) {
  if (v != "dsp" && v != "speaker" && v != "fm" && v != "mpu")
    return "--output takes dsp or speaker for a sound file, fm, mpu or speaker for a song, not '" + v +
           "' (the WAV file is -o FILE)";
  o.device = v;
  return {};
}

std::string take_tick_rate(const std::string& v, PlayOptions& o) {
  unsigned rate = 0;
  std::string why =
      whole(v, 4661, 65535, rate, "--tick-rate takes a whole number of ticks a second from 4661 to 65535");
  if (why.empty()) o.tick_rate = rate;
  return why;
}

std::string take_rate(const std::string& v, PlayOptions& o) {
  std::string why = whole(v, 1, 65535, o.rate, "--rate takes a sample rate the card plays, 3906 to 22727 Hz");
  if (!why.empty()) return why;
  if (!dsp_plays_rate(o.rate))
    return "--rate takes a sample rate the card plays, 3906 to 22727 Hz (time constants 0 to 212), not '" + v + "'";
  return {};
}

std::string take_pitch(const std::string& v, PlayOptions& o) {
  const std::string takes = "--pitch takes a note number from 9 to 120 or a frequency from 128 to 65535 Hz";
  std::uint16_t pitch = 0;
  if (std::string why = whole(v, 0, 65535, pitch, takes); !why.empty()) return why;
  // Notes outside 9 to 120 have no frequency in the mixer's table: a step of 0.
  if (pitch < driver::kNoteCount && driver::note_frequency_table()[pitch] == 0) return takes + ", not '" + v + "'";
  o.mixing.pitch = pitch;
  return {};
}

std::string take_loop_seconds(const std::string& v, PlayOptions& o) {
  if (!parse_number(v, 0.0, 3600.0, o.mixing.loop_seconds))
    return "--loop-seconds takes 0 to 3600 seconds, not '" + v + "'";
  return {};
}

std::string take_instrument(const std::string& v, PlayOptions& o) {
  const std::size_t eq = v.find('=');
  long slot = 0;
  if (eq == std::string::npos || !parse_whole(v.substr(0, eq), 0, 127, slot) || eq + 1 >= v.size())
    return "--instrument takes SLOT=FILE.SBI with SLOT 0 to 127, not '" + v + "'";
  o.instruments.emplace_back(int(slot), v.substr(eq + 1));
  return {};
}

std::string take_speaker_channel(const std::string& v, PlayOptions& o) {
  int channel = 0;
  std::string why = whole(v, 1, 16, channel, "--speaker-channel takes a MIDI channel from 1 to 16");
  if (why.empty()) o.speaker_channel = channel - 1;
  return why;
}

std::string no_file(const char* option, const std::string& v) {
  return v.empty() ? std::string(option) + " takes a file" : std::string();
}

// Every option of kova play, once.
const PlayOption kPlayOptions[] = {
    {"--wav", "-o", "OUT.wav",
     "the WAV file to write (16-bit mono, 44100 Hz; '-' writes it to standard\n"
     "output); without it the sound plays live on the host's audio device",
     take_output},
    {"--seconds", nullptr, "S", "play S seconds at the most (songs: 600 unless given)", take_seconds},
    {"--strict", nullptr, nullptr,
     "hand the file to the driver unchanged, as a DOS program would, instead of\n"
     "converting what the player cannot take as it is (for a song: no RIFF\n"
     "unwrapping, no default tempo, no rhythm mode)",
     [](const std::string&, PlayOptions& o) {
       o.strict = true;
       return std::string();
     }},
    {"--from-power-on", nullptr, nullptr,
     "the WAV file from the PC's power-on, the driver's start and the card's\n"
     "detection first, instead of from where the sound starts",
     [](const std::string&, PlayOptions& o) {
       o.from_power_on = true;
       return std::string();
     }},
    {"--quiet", "-q", nullptr, "no progress line and no summary on standard error",
     [](const std::string&, PlayOptions&) {
       set_quiet(true);
       return std::string();
     }},
    {"--progress-lines", nullptr, nullptr,
     "progress for another program to read, terminal or not: lines 'progress\n"
     "DONE TOTAL' on standard error, the seconds of sound played and their\n"
     "total (0 when not known beforehand), at most ten a second; -q leaves them",
     [](const std::string&, PlayOptions&) {
       set_progress_lines(true);
       return std::string();
     }},
    {"--sb-port", nullptr, "P", "the Sound Blaster's base port, hexadecimal (default 220)",
     [](const std::string& v, PlayOptions& o) { return set_sb_port(v, o.pc); }},
    {"--sb-irq", nullptr, "N", "its interrupt line: 2, 3, 5, 7 or 10 (default 7)",
     [](const std::string& v, PlayOptions& o) { return set_sb_irq(v, o.pc); }},
    {"--no-sound-card", nullptr, nullptr, "a PC without a Sound Blaster",
     [](const std::string&, PlayOptions& o) {
       o.pc.sound_blaster = false;
       return std::string();
     }},
    {"--dc-coupled", nullptr, nullptr,
     "the sound card's output as the plain sum of its sources, offsets and all,\n"
     "without the coupling capacitor's high-pass",
     [](const std::string&, PlayOptions& o) {
       o.pc.ac_coupled_output = false;
       return std::string();
     }},
    {"--output", nullptr, "DEVICE",
     "where the sound goes: dsp (the card, the default) or speaker for a sound\n"
     "file; fm (the default), mpu or speaker for a song",
     take_device},
    {"--tick-rate", nullptr, "R", "speaker playback ticks per second (4661 to 65535, default 18643)",
     take_tick_rate},
    {"--raw", nullptr, nullptr, "FILE holds raw samples without a header",
     [](const std::string&, PlayOptions& o) {
       o.raw = true;
       return std::string();
     }},
    {"--rate", nullptr, "R", "their sample rate in Hz (3906 to 22727, the rates the card plays)", take_rate},
    {"--pack", nullptr, "M",
     "0 8-bit unsigned (default), 1 4-bit, 2 2.6-bit, 3 2-bit ADPCM (the first\n"
     "byte a reference byte)",
     [](const std::string& v, PlayOptions& o) {
       return whole(v, 0, 3, o.pack, "--pack takes 0 (8-bit), 1 (4-bit), 2 (2.6-bit) or 3 (2-bit ADPCM)");
     }},
    {"--mixer", nullptr, nullptr,
     "up to eight WAV or VOC files at once through the driver's sample mixer,\n"
     "one channel each, in order",
     [](const std::string&, PlayOptions& o) {
       o.mixer = true;
       return std::string();
     }},
    {"--pitch", nullptr, "N",
     "a note number (57 plays as recorded, 69 an octave up) or, from 128, a\n"
     "frequency in Hz (440 as recorded)",
     take_pitch},
    {"--volume", nullptr, "V", "channel volume, 0 to 63 (default 63)",
     [](const std::string& v, PlayOptions& o) {
       return whole(v, 0, 63, o.mixing.volume, "--volume takes 0 to 63");
     }},
    {"--loop-seconds", nullptr, "S", "looping images loop S seconds (default 2), then play on to their end",
     take_loop_seconds},
    {"--midi-capture", nullptr, "FILE",
     "with --output mpu: the MIDI file of what the MPU-401 was sent (default:\n"
     "the WAV file's name with -mpu.mid)",
     [](const std::string& v, PlayOptions& o) {
       o.capture = v;
       return no_file("--midi-capture", v);
     }},
    {"--speaker-channel", nullptr, "N", "with --output speaker: the MIDI channel 1-16 it plays (default 1)",
     take_speaker_channel},
    {"--bank", nullptr, "FILE.IBK", "a bank of 128 FM instruments to play with",
     [](const std::string& v, PlayOptions& o) {
       o.bank = v;
       return no_file("--bank", v);
     }},
    {"--instrument", nullptr, "SLOT=FILE.SBI", "one FM instrument for program SLOT (0-127); may repeat",
     take_instrument},
    {"--rhythm", nullptr, "auto|on|off",
     "the driver's rhythm mode for a MIDI file on the OPL2: auto (the default)\n"
     "turns it on for drums on MIDI channel 10, which then play on the OPL2's\n"
     "percussion instruments (a CMF file switches it itself); a MIDI file\n"
     "without a tempo event before its first note gets the standard's 120 beats\n"
     "a minute, unless --strict",
     [](const std::string& v, PlayOptions& o) {
       if (v == "auto") o.rhythm = RhythmChoice::kAuto;
       else if (v == "on") o.rhythm = RhythmChoice::kOn;
       else if (v == "off") o.rhythm = RhythmChoice::kOff;
       else return "--rhythm takes auto, on or off, not '" + v + "'";
       o.rhythm_given = true;
       return std::string();
     }},
    {"--loops", nullptr, "N", "how many times a looping song plays (default 1)",
     [](const std::string& v, PlayOptions& o) {
       return whole(v, 1, 1000, o.loops, "--loops takes a count from 1 to 1000");
     }},
};

// The options every mode takes, then each mode's own.
const std::vector<const char*> kEveryMode = {"--wav",           "--seconds",        "--strict",  "--from-power-on",
                                             "--quiet",         "--progress-lines", "--sb-port", "--sb-irq",
                                             "--no-sound-card", "--dc-coupled"};

struct ModeTable {
  PlayMode mode;
  const char* what;   // for messages
  const char* usage;  // its usage line(s)
  const char* about;  // a few lines on what it does
  std::vector<const char*> options;
};

const ModeTable kModes[] = {
    {PlayMode::kVoice,
     "a VOC or WAV file",
     "kova play FILE [options]",
     "A VOC or WAV file streamed from disk through the driver, the DMA controller\n"
     "and the Sound Blaster's DSP. A WAV or VOC the card cannot take as it is\n"
     "(extra chunks, 16- to 32-bit or float samples, several channels, rates\n"
     "above 22727 Hz) is converted to 8-bit mono first, and a line says so.",
     {"--output"}},
    {PlayMode::kSpeaker,
     "a sound on the PC speaker",
     "kova play --output speaker FILE [--tick-rate R] [options]",
     "A VOC or WAV file on the PC speaker by pulse-width modulation: no sound card\n"
     "needed.",
     {"--output", "--tick-rate"}},
    {PlayMode::kRaw,
     "raw samples (--raw)",
     "kova play --raw --rate R [--pack M] FILE [options]",
     "Samples without a header, at a rate the card plays, through the DSP.",
     {"--raw", "--rate", "--pack"}},
    {PlayMode::kMixer,
     "the sample mixer (--mixer)",
     "kova play --mixer A.WAV [B.VOC ...] [--pitch N] [--volume V] [options]",
     "Up to eight WAV or VOC files sounded together through the driver's sample\n"
     "mixer, one channel each, at one pitch and volume.",
     {"--mixer", "--pitch", "--volume", "--loop-seconds"}},
    {PlayMode::kSong,
     "a song",
     "kova play SONG [options]",
     "A Standard MIDI File (format 0 or 1, also .kar and RIFF RMID files) or a\n"
     "Creative Music File through the driver's sequencer, on the OPL2, an MPU-401\n"
     "(nothing sounds in the PC; the bytes it was sent go to a MIDI file) or the\n"
     "PC speaker, which plays one channel. The card is found first and its mixer's\n"
     "FM level opened. Written to a file, the sound starts at the song's first\n"
     "tick and ends where its last track ends.",
     {"--output", "--midi-capture", "--speaker-channel", "--bank", "--instrument", "--loops", "--rhythm"}},
};

const PlayOption* find_option(const std::string& name) {
  for (const PlayOption& p : kPlayOptions)
    if (name == p.name || (p.alias && name == p.alias)) return &p;
  return nullptr;
}

const ModeTable& table_of(PlayMode mode) {
  for (const ModeTable& t : kModes)
    if (t.mode == mode) return t;
  return kModes[0];
}

bool given(const PlayOptions& o, const char* name) {
  return std::any_of(o.given.begin(), o.given.end(),
                     [&](const PlayOption* p) { return std::strcmp(p->name, name) == 0; });
}

bool listed(const std::vector<const char*>& names, const PlayOption* p) {
  return std::any_of(names.begin(), names.end(), [&](const char* n) { return std::strcmp(n, p->name) == 0; });
}

// "  --name VALUE  help", the help wrapped at 78 columns beside the names.
void describe_option(std::string& out, const PlayOption& p) {
  constexpr std::size_t kColumn = 24, kWidth = 78;
  std::string line = "  ";
  if (p.alias) line += std::string(p.alias) + ", ";
  line += p.name;
  if (p.value) line += std::string(" ") + p.value;
  if (line.size() >= kColumn) {
    out += line + "\n";
    line.clear();
  }
  line.resize(kColumn, ' ');
  std::string word;
  const std::string help = std::string(p.help) + " ";
  for (char c : help) {
    if (c != ' ' && c != '\n') {
      word += c;
      continue;
    }
    if (word.empty()) continue;
    if (line.size() > kColumn && line.size() + 1 + word.size() > kWidth) {
      out += line + "\n";
      line.assign(kColumn, ' ');
    }
    if (line.size() > kColumn) line += ' ';
    line += word;
    word.clear();
  }
  out += line + "\n";
}

}  // namespace

int parse_play_options(const Args& args, PlayOptions& o) {
  OptionReader r("play", args);
  while (r.next()) {
    if (r.positional()) {
      o.files.push_back(r.current());
      continue;
    }
    const PlayOption* p = find_option(r.name());
    if (!p) return r.unknown();
    std::string value;
    if (p->value ? !r.value(value) : !r.flag()) return r.error();
    if (std::string why = p->take(value, o); !why.empty()) return r.fail(why);
    o.given.push_back(p);
  }
  if (o.files.empty()) return usage_error("play", "give a file to play");
  if (std::count(o.files.begin(), o.files.end(), "-") > 1)
    return usage_error("play", "standard input ('-') can be read once");
  return -1;
}

int check_play_mode(PlayMode mode, PlayOptions& o) {
  const ModeTable& t = table_of(mode);
  for (const PlayOption* p : o.given)
    if (!listed(kEveryMode, p) && !listed(t.options, p))
      return usage_error("play", std::string(p->name) + " does not go with " + t.what + "; see 'kova help play'");
  if (mode == PlayMode::kMixer) {
    if (o.raw) return usage_error("play", "--raw does not go with the sample mixer (--mixer)");
    if (o.files.size() > 8) return usage_error("play", "--mixer takes 1 to 8 files, one per channel");
  } else if (o.files.size() != 1) {
    return usage_error("play", "give one file to play ('" + o.files[1] + "' is a second one)");
  }
  if (mode == PlayMode::kRaw && o.rate == 0) return usage_error("play", "--raw needs --rate R");
  if (mode == PlayMode::kVoice && !o.device.empty() && o.device != "dsp")
    return usage_error("play", "--output takes dsp or speaker for a sound file, not '" + o.device + "'");
  if (mode == PlayMode::kSong) {
    if (o.device == "dsp") return usage_error("play", "--output takes fm, mpu or speaker for a song, not 'dsp'");
    if (given(o, "--midi-capture") && o.device != "mpu")
      return usage_error("play", "--midi-capture goes with --output mpu");
    if (given(o, "--speaker-channel") && o.device != "speaker")
      return usage_error("play", "--speaker-channel goes with --output speaker");
    if (o.strict && o.rhythm == RhythmChoice::kOn)
      return usage_error("play", "--strict hands the song over unchanged; --rhythm on would add rhythm mode to it");
  }
  return -1;
}

const char* play_mode_what(PlayMode mode) { return table_of(mode).what; }

std::string play_usage() {
  std::string out = "usage:";
  for (const ModeTable& t : kModes) out += std::string(out == "usage:" ? " " : "       ") + t.usage + "\n";
  out +=
      "\nPlays a file on the virtual PC through the Kova driver, as a program on it\n"
      "would, and writes what the PC sounded to a WAV file, from where the sound\n"
      "starts (the driver's start and the card's detection before it are left out\n"
      "unless --from-power-on), or plays it live.\n"
      "What the file is, is told by its content, not by its name. The file's\n"
      "folder is the PC's DOS folder ('-' reads standard input).\n";
  out += "\nEvery mode:\n";
  for (const char* name : kEveryMode) describe_option(out, *find_option(name));
  for (const ModeTable& t : kModes) {
    out += "\n";
    out += t.usage;
    out += "\n";
    out += t.about;
    out += "\n";
    for (const char* name : t.options) describe_option(out, *find_option(name));
  }
  return out;
}

}  // namespace kova::tools
