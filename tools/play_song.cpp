// kova play SONG.MID|SONG.CMF: the song through the driver on the virtual
// PC, heard from the output the options choose, written to a WAV file.
//
// The host loads the files into the program's far heap and calls the
// driver's services as the program would; the song then plays from the
// timer interrupt while the host idles the PC one timer interrupt at a
// time. The WAV file starts at the song's first tick (or at power-on with
// --from-power-on) and ends at the tick where its last track ends, so its
// length is the one the song's tempo map gives.
#include "tools/play_song.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "driver/frame/driver.h"
#include "kvlib/kvlib.h"
#include "pc/devices/mpu401/capture_file.h"
#include "pc/host/wav_file.h"
#include "pc/pc.h"
#include "tools/options.h"
#include "tools/progress.h"
#include "tools/render_start.h"
#include "tools/song_prep.h"
#include "tools/sound_card_options.h"

namespace kova::tools {

const char* const kPlaySongUsage =
    "usage: kova play SONG.MID|SONG.CMF [options]\n\n"
    "Plays a Standard MIDI File (format 0 or 1) or a Creative Music File through\n"
    "the Kova driver on the virtual PC and writes what it sounded to a WAV file.\n\n"
    "  -o, --wav FILE          the WAV file to write (default: the song's name with .wav)\n"
    "  --output fm|mpu|speaker where the notes go (default fm): the OPL2, an MPU-401\n"
    "                          (nothing sounds in the PC; the bytes it was sent are\n"
    "                          written as a MIDI file) or the PC speaker, which plays\n"
    "                          one channel\n"
    "  --midi-capture FILE     the MIDI file for --output mpu (default: WAV name-mpu.mid)\n"
    "  --speaker-channel N     the MIDI channel 1-16 the speaker plays (default 1)\n"
    "  --bank FILE.IBK         a bank of 128 FM instruments to play with\n"
    "  --instrument SLOT=FILE.SBI\n"
    "                          one FM instrument for program SLOT (0-127); may repeat\n"
    "  --loops N               how many times a looping song plays (default 1)\n"
    "  --seconds S             stop after S seconds at the latest (default 600)\n"
    "  --from-power-on         the WAV file from the PC's power-on instead of the song's\n"
    "                          first tick: the driver's start and the card's detection first\n"
    "  --rhythm auto|on|off    the driver's rhythm mode for a MIDI file: auto (the\n"
    "                          default) turns it on for drums on MIDI channel 10,\n"
    "                          which then play on the OPL2's percussion instruments\n"
    "                          (a CMF file switches it itself)\n"
    "  --strict                hand the file to the driver as it is: no default tempo\n"
    "                          for a MIDI file without one (the driver then plays a\n"
    "                          tick per timer interrupt), no rhythm mode\n";

namespace {

constexpr std::size_t kMaxImage = 65520;  // one 64 KiB segment from a paragraph start
constexpr std::uint16_t kSongSegment = rtl::kHeapSegment;
constexpr std::uint16_t kBankSegment = rtl::kHeapSegment + 0x1000;
constexpr std::size_t kIbkBytes = 4 + 16 * 128;
constexpr std::size_t kSbiBytes = 47;

enum class Output { kFm, kMpu, kSpeaker };

struct Options {
  PcConfig pc;
  std::string song;
  std::string wav;
  std::string capture;
  Output output = Output::kFm;
  int speaker_channel = 0;
  std::string bank;
  std::vector<std::pair<int, std::string>> instruments;
  int loops = 1;
  double seconds = 600.0;
  bool from_power_on = false;  // the WAV file from the PC's power-on, not from the song's first tick
  bool strict = false;         // the file to the driver as it is (tools/song_prep.h)
  RhythmChoice rhythm = RhythmChoice::kAuto;
  bool rhythm_given = false;
};

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// A whole number written as one, within [low, high].
std::optional<int> whole(const std::string& s, long low, long high) {
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (*end != '\0' || v < low || v > high) return std::nullopt;
  return int(v);
}

std::vector<std::uint8_t> read_file(const std::string& path, const char* what) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw std::runtime_error("'" + path + "' is a directory");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + std::string(what) + " '" + path + "'");
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("cannot read " + std::string(what) + " '" + path + "'");
  return bytes;
}

bool starts_with(const std::vector<std::uint8_t>& b, const char* sig) {
  for (std::size_t i = 0; sig[i]; ++i)
    if (i >= b.size() || b[i] != std::uint8_t(sig[i])) return false;
  return true;
}

bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::exists(b, ec) && std::filesystem::equivalent(a, b, ec);
}

// Parses the words after "play"; returns an exit status when they are wrong.
std::optional<int> parse(const Args& args, Options& o) {
  OptionReader r("play", args);
  std::string v;
  while (r.next()) {
    int status = -1;
    if (take_sound_card_option(r, o.pc, status)) {
      if (status >= 0) return status;
    } else if (r.positional()) {
      if (!o.song.empty()) return r.fail("one song at a time ('" + r.current() + "' is a second one)");
      o.song = r.current();
    } else if (r.is("--wav") || r.is("-o")) {
      if (!r.value(o.wav)) return r.error();
    } else if (r.is("--midi-capture")) {
      if (!r.value(o.capture)) return r.error();
    } else if (r.is("--output")) {
      if (!r.value(v)) return r.error();
      if (v == "fm") o.output = Output::kFm;
      else if (v == "mpu") o.output = Output::kMpu;
      else if (v == "speaker") o.output = Output::kSpeaker;
      else return r.fail("--output takes fm, mpu or speaker for a song, not '" + v + "' (the WAV file is -o FILE)");
    } else if (r.is("--speaker-channel")) {
      if (!r.value(v)) return r.error();
      auto n = whole(v, 1, 16);
      if (!n) return r.fail("--speaker-channel takes a MIDI channel from 1 to 16");
      o.speaker_channel = *n - 1;
    } else if (r.is("--bank")) {
      if (!r.value(o.bank)) return r.error();
    } else if (r.is("--instrument")) {
      if (!r.value(v)) return r.error();
      const std::size_t eq = v.find('=');
      auto slot = eq == std::string::npos ? std::nullopt : whole(v.substr(0, eq), 0, 127);
      if (!slot || eq + 1 >= v.size()) return r.fail("--instrument takes SLOT=FILE.SBI with SLOT 0 to 127");
      o.instruments.emplace_back(*slot, v.substr(eq + 1));
    } else if (r.is("--loops")) {
      if (!r.value(v)) return r.error();
      auto n = whole(v, 1, 1000);
      if (!n) return r.fail("--loops takes a count from 1 to 1000");
      o.loops = *n;
    } else if (r.is("--seconds")) {
      if (!r.number(o.seconds, 0.001, 86400.0)) return r.error();
    } else if (r.is("--from-power-on")) {
      o.from_power_on = true;
    } else if (r.is("--strict")) {
      o.strict = true;
    } else if (r.is("--rhythm")) {
      if (!r.value(v)) return r.error();
      if (v == "auto") o.rhythm = RhythmChoice::kAuto;
      else if (v == "on") o.rhythm = RhythmChoice::kOn;
      else if (v == "off") o.rhythm = RhythmChoice::kOff;
      else return r.fail("--rhythm takes auto, on or off, not '" + v + "'");
      o.rhythm_given = true;
    } else {
      return r.unknown();
    }
  }
  if (o.song.empty()) return usage_error("play", "no song given");
  if (o.strict && o.rhythm == RhythmChoice::kOn)
    return usage_error("play", "--strict hands the song over unchanged; --rhythm on would add rhythm mode to it");
  if (o.wav.empty()) o.wav = std::filesystem::path(o.song).filename().replace_extension(".wav").string();
  if (o.output == Output::kMpu && o.capture.empty())
    o.capture = std::filesystem::path(o.wav).replace_extension("").string() + "-mpu.mid";
  for (const std::string& out : {o.wav, o.capture}) {
    if (!out.empty() && same_file(o.song, out))
      return usage_error("play", "'" + out + "' would overwrite the song itself");
  }
  return std::nullopt;
}

// Host sample whose period holds virtual time `t`.
std::int64_t sample_at(Ticks t, int rate) { return std::int64_t(t) * rate / kTicksPerSecond; }

// Writes the samples it is given to the file, once the file is open, up to
// the count finish() is given. The bus emits every 10 ms of virtual time,
// and a timer interrupt that runs long can carry it past the song's last
// tick, so the newest second is held back until the end is known.
class SongWav : public AudioSink {
 public:
  // From now on the samples go to `out`.
  void open(WavWriter& out) { out_ = &out; }
  void write(const std::int16_t* samples, std::size_t count) override {
    held_.insert(held_.end(), samples, samples + count);
    // Pass on all but the newest second, a second or more at a time.
    if (out_ && held_.size() >= 2 * kHold) {
      const std::size_t n = held_.size() - kHold;
      out_->write(held_.data(), n);
      written_ += std::int64_t(n);
      held_.erase(held_.begin(), held_.begin() + std::ptrdiff_t(n));
    }
  }
  // The file holds the first `samples` samples it was given.
  void finish(std::int64_t samples) {
    const std::int64_t keep = std::clamp<std::int64_t>(samples - written_, 0, std::int64_t(held_.size()));
    if (out_) out_->write(held_.data(), std::size_t(keep));
    held_.clear();
  }

 private:
  static constexpr std::size_t kHold = 44100;
  WavWriter* out_ = nullptr;
  std::int64_t written_ = 0;
  std::vector<std::int16_t> held_;
};

}  // namespace

bool is_song_file(const std::string& path) {
  const std::string ext = lower(std::filesystem::path(path).extension().string());
  return ext == ".mid" || ext == ".midi" || ext == ".smf" || ext == ".cmf";
}

bool names_a_song(const Args& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const bool file_value = i > 0 && (args[i - 1] == "-o" || args[i - 1] == "--wav" || args[i - 1] == "--midi-capture");
    if (!file_value && !args[i].starts_with("-") && is_song_file(args[i])) return true;
  }
  return false;
}

namespace {
int play(const Options& o);
}  // namespace

int play_song(const Args& args) {
  Options o;
  if (auto status = parse(args, o)) return *status;
  try {
    return play(o);
  } catch (const GuestFault&) {
    throw;  // the command line reports a stopped PC as such
  } catch (const std::exception& e) {
    std::cerr << "kova play: " << e.what() << "\n";
    return 1;
  }
}

namespace {

int play(const Options& o) {

  const std::vector<std::uint8_t> song = read_file(o.song, "song");
  if (song.size() > kMaxImage)
    throw std::runtime_error("'" + o.song + "' is " + std::to_string(song.size()) +
                             " bytes; the driver plays songs of up to 65520 bytes (one 64 KiB segment)");
  // The signature chooses the player; a file with neither goes by its name.
  const bool cmf = starts_with(song, "CTMF") || (!starts_with(song, "MThd") && lower(o.song).ends_with(".cmf"));
  if (cmf && o.rhythm_given)
    throw std::runtime_error("'" + o.song + "' is a CMF file, which switches rhythm mode itself; --rhythm is for MIDI files");
  SongPrep prep;
  prep.image = song;
  if (!cmf) {
    prep = prepare_song(song, o.strict, o.rhythm, o.output == Output::kFm);
    if (prep.image.size() > kMaxImage) {  // no room for what it adds
      prep = SongPrep{};
      prep.image = song;
    }
  }
  if (prep.default_tempo)
    std::cerr << "kova play: '" << o.song << "' has no tempo event before its first note: it plays at the standard's "
              << "120 beats a minute (--strict: a tick per timer interrupt, as the driver has it)\n";

  std::vector<std::uint8_t> bank;
  if (!o.bank.empty()) {
    bank = read_file(o.bank, "bank");
    if (!starts_with(bank, "IBK\x1A") || bank.size() < kIbkBytes)
      throw std::runtime_error("'" + o.bank + "' is not an IBK bank (\"IBK\" and 128 instruments)");
  }
  std::vector<std::pair<int, std::vector<std::uint8_t>>> instruments;
  for (const auto& [slot, path] : o.instruments) {
    auto sbi = read_file(path, "instrument");
    if (!starts_with(sbi, "SB") || sbi.size() < kSbiBytes)
      throw std::runtime_error("'" + path + "' is not an SBI instrument");
    instruments.emplace_back(slot, std::move(sbi));
  }

  PcConfig config = o.pc;
  config.mpu401 = o.output == Output::kMpu;
  config.time_limit_seconds = o.seconds + 120.0;
  // Playing a song leaves the machine's thread little to do besides the
  // chip's writes, so the synthesis runs inline: handing it to a thread of
  // its own would cost more in hand-overs than it saves.
  config.opl2_thread = false;
  std::ostringstream console;
  Pc pc(config, &console);
  rtl::ProgramScope scope(pc.runtime());
  Machine& m = pc.machine();
  Memory& mem = m.memory();
  // The file starts at the song's first tick, or with --from-power-on at
  // the PC's power-on; it is opened once the driver has taken the song.
  SongWav song_wav;
  StartTrim trim(song_wav, o.from_power_on);
  m.audio().set_sink(&trim);
  kv_driver_start();
  driver::Music& music = kv_linked_driver().music();
  // As a player program would: find the card, whose detection leaves the
  // mixer's FM level at its reset value (-12 dB), and open that level, so
  // that the file holds the chip's own output level.
  if (config.sound_blaster && kv_dsp_detect() != -1) kv_mix_fm(15, 15);

  if (!bank.empty()) {
    mem.write_block(FarPtr(kBankSegment, 0).linear(), bank.data(), bank.size());
    kv_gate(57, 0, 0, kBankSegment, 0);
  }
  for (const auto& [slot, sbi] : instruments) {
    mem.write_block(FarPtr(kBankSegment, 0).linear(), sbi.data(), sbi.size());
    kv_gate(15, 0, std::uint16_t(slot), kBankSegment, 0);
  }
  // The sequencer is held (no routing bit) while the song loads: the load
  // takes several timer periods, whose interrupts wait until it ends.
  kv_set_output_flags(0x08);
  std::uint8_t flags = 0x0C;
  if (o.output == Output::kMpu) {
    if (kv_mpu_uart_mode() != 0) throw std::runtime_error("the MPU-401 did not answer its reset");
    flags = 0x18;
  } else if (o.output == Output::kSpeaker) {
    kv_speaker_channel(o.speaker_channel);
    flags = 0x0A;
  }

  mem.write_block(FarPtr(kSongSegment, 0).linear(), prep.image.data(), prep.image.size());
  kv_song_loop(o.loops > 1 ? 1 : 0);
  if (cmf) {
    kv_cmf_start_image(FarPtr(kSongSegment, 0));
  } else {
    kv_midi_start_image(FarPtr(kSongSegment, 0));
  }
  if (kv_song_busy() == 0) {
    throw std::runtime_error("the driver refused '" + o.song + "': " +
                             (cmf ? "not a CMF file it can play (\"CTMF\", at least 19 ticks per second)"
                                  : "not a Standard MIDI File of format 0 or 1 with ticks per quarter note"));
  }
  // Right after a timer interrupt the song is routed: the next interrupt
  // is its first tick, and the WAV file begins there.
  m.run_until(m.pit().channel0_next_edge());
  kv_set_output_flags(flags);
  const Ticks first = m.pit().channel0_next_edge();
  Mpu401* mpu = pc.mpu401();
  if (mpu) mpu->clear_sent();
  const int rate = m.audio().host_rate();
  trim.start_at(sample_at(first, rate));
  WavWriter wav;
  if (!wav.open(o.wav, rate)) throw std::runtime_error("cannot write '" + o.wav + "'");
  song_wav.open(wav);

  const Ticks limit = first + ticks_from_seconds(o.seconds);
  Progress progress("playing " + std::filesystem::path(o.song).filename().string());
  Ticks end = m.now();
  bool cut = false;
  while (music.playing) {
    if (o.loops > 1 && music.song_loop && music.song_restarts + 1 >= std::uint32_t(o.loops)) kv_song_loop(0);
    const Ticks edge = m.pit().channel0_next_edge();
    if (edge >= limit) {
      m.run_until(limit);
      end = limit;
      cut = true;
      kv_song_halt();
      break;
    }
    m.run_until(edge);
    end = edge;
    progress.update(seconds_from_ticks(end - first));
  }
  progress.finish();
  m.audio().render_until(std::max(end, m.now()));
  m.audio().set_sink(nullptr);
  song_wav.finish(sample_at(end, rate) - trim.left_out());
  if (!wav.close()) throw std::runtime_error("cannot write '" + o.wav + "'");
  if (mpu) write_capture_midi_file(o.capture, mpu->sent(), first);
  kv_driver_shutdown();

  std::cout << o.song << ": " << std::fixed;
  std::cout.precision(2);
  std::cout << double(sample_at(end, rate) - trim.left_out()) / rate << " s written to " << o.wav;
  if (mpu) std::cout << ", MPU-401 bytes to " << o.capture;
  std::cout << left_out_note(trim.left_out(), rate, "the driver's start and the card's detection");
  std::cout << "\n";
  if (prep.rhythm) {
    std::cout << o.song << ": rhythm mode, " << prep.drum_notes << " drum notes on MIDI channel 10";
    if (prep.dropped_notes > 0)
      std::cout << ", " << prep.dropped_notes << " of them dropped (no percussion instrument for those notes)";
    for (const auto& [from, to] : prep.moved) std::cout << "; channel " << from << " moved to " << to;
    std::cout << "\n";
  }
  if (cut) std::cerr << "kova play: stopped at the limit of " << o.seconds << " s (--seconds)\n";
  return 0;
}

}  // namespace

}  // namespace kova::tools
