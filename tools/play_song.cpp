// kova play SONG: the song through the driver on the virtual PC, heard
// from the output the options choose.
//
// The host loads the files into the program's far heap and calls the
// driver's services as the program would; the song then plays from the
// timer interrupt while the host idles the PC one timer interrupt at a
// time. Written to a file, the sound starts at the song's first tick and
// ends at the tick where its last track ends, so its length is the one the
// song's tempo map gives.
#include "tools/play_song.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "driver/frame/driver.h"
#include "kvlib/kvlib.h"
#include "pc/devices/mpu401/capture_file.h"
#include "pc/pc.h"
#include "tools/host_files.h"
#include "tools/host_formats.h"
#include "tools/output_file.h"
#include "tools/play_output.h"
#include "tools/progress.h"
#include "tools/render_start.h"

namespace kova::tools {

int run_play(const Args& args);  // tools/play_command.cpp

namespace {

constexpr std::uint16_t kSongSegment = rtl::kHeapSegment;
constexpr std::uint16_t kBankSegment = rtl::kHeapSegment + 0x1000;
constexpr double kDefaultSeconds = 600.0;

// Host sample whose period holds virtual time `t`.
std::int64_t sample_at(Ticks t, int rate) { return std::int64_t(t) * rate / kTicksPerSecond; }

// Writes the samples it is given to the file, once the file is open, up to
// the count finish() is given. The bus emits every 10 ms of virtual time,
// and a timer interrupt that runs long can carry it past the song's last
// tick, so the newest second is held back until the end is known.
class SongWav : public AudioSink {
 public:
  // From now on the samples go to `out`.
  void open(AudioSink& out) { out_ = &out; }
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
  AudioSink* out_ = nullptr;
  std::int64_t written_ = 0;
  std::vector<std::int16_t> held_;
};

}  // namespace

bool read_song_files(const PlayOptions& o, const Bytes& song, SongFiles& out, std::string& error) {
  const std::string& name = o.files[0];
  out.label = name;
  const FileKind kind = identify(song);
  out.cmf = kind == FileKind::kCmf;
  out.song = song;
  if (kind == FileKind::kRmid) {
    if (o.strict) {
      error = quote(name) + " is a RIFF MIDI file, which the driver does not read (without --strict its song plays)";
      return false;
    }
    if (!rmid_song(song, out.song, error)) {
      error = quote(name) + " " + error;
      return false;
    }
    out.conversion = "the Standard MIDI File in its RIFF wrapping handed to the driver";
  }
  if (!out.cmf && !o.strict) {
    Bytes shorter = midi_with_short_header(out.song);
    if (shorter.size() != out.song.size()) {
      out.song = std::move(shorter);
      out.conversion +=
          std::string(out.conversion.empty() ? "" : ", ") + "its header cut to the 6 bytes the driver reads";
    }
  }
  if (std::string why = out.cmf ? cmf_problem(out.song) : midi_problem(out.song); !why.empty()) {
    error = quote(name) + " " + why;
    return false;
  }
  if (out.cmf && o.rhythm_given) {
    error = quote(name) + " is a CMF file, which switches rhythm mode itself; --rhythm is for MIDI files";
    return false;
  }
  if (!out.cmf) {
    const bool fm = o.device.empty() || o.device == "fm";
    SongPrep prep = prepare_song(out.song, o.strict, o.rhythm, fm);
    if (prep.image.size() <= kMaxSongBytes) {  // else no room for what it adds
      out.song = prep.image;
      out.prep = std::move(prep);
    }
  }
  if (!o.bank.empty()) {
    if (!read_input(o.bank, out.bank, error)) return false;
    if (std::string why = ibk_problem(out.bank); !why.empty()) {
      error = quote(o.bank) + " " + why;
      return false;
    }
  }
  for (const auto& [slot, path] : o.instruments) {
    Bytes sbi;
    if (!read_input(path, sbi, error)) return false;
    if (std::string why = sbi_problem(sbi); !why.empty()) {
      error = quote(path) + " " + why;
      return false;
    }
    out.instruments.emplace_back(slot, std::move(sbi));
  }
  return true;
}

int play_song(const Args& args) { return run_play(args); }

namespace {

// The bank and the instruments, loaded through the driver's services as a
// player program loads them.
void load_instruments(Memory& mem, const SongFiles& files) {
  if (!files.bank.empty()) {
    mem.write_block(FarPtr(kBankSegment, 0).linear(), files.bank.data(), files.bank.size());
    kv_gate(KvService::kFmSetBank, 0, 0, kBankSegment, 0);
  }
  for (const auto& [slot, sbi] : files.instruments) {
    mem.write_block(FarPtr(kBankSegment, 0).linear(), sbi.data(), sbi.size());
    kv_gate(KvService::kFmSetInstrument, 0, std::uint16_t(slot), kBankSegment, 0);
  }
}

// Readies the output the options choose and gives the routing byte that
// sends the song there; false, with `error`, when the output does not answer.
bool prepare_output(const PlayOptions& o, std::uint8_t& flags, std::string& error) {
  flags = output_flag::kAtStart;
  if (o.device == "mpu") {
    if (kv_mpu_uart_mode() != 0) {
      error = "the MPU-401 did not answer its reset";
      return false;
    }
    flags = output_flag::kSpare | output_flag::kMpu;
  } else if (o.device == "speaker") {
    kv_speaker_channel(o.speaker_channel);
    flags = output_flag::kSpare | output_flag::kSpeaker;
  }
  return true;
}

// Hands the song to the driver; false when the driver refused it.
bool start_song(const PlayOptions& o, Memory& mem, const SongFiles& files) {
  mem.write_block(FarPtr(kSongSegment, 0).linear(), files.song.data(), files.song.size());
  kv_song_loop(o.loops > 1 ? 1 : 0);
  if (files.cmf) {
    kv_cmf_start_image(FarPtr(kSongSegment, 0));
  } else {
    kv_midi_start_image(FarPtr(kSongSegment, 0));
  }
  return kv_song_busy() != 0;
}

struct SongRun {
  Ticks end = 0;     // the tick where the song ended, or the limit
  bool cut = false;  // stopped at the limit
};

// Idles the PC one timer interrupt at a time while the song plays, from its
// first tick `first` for `seconds` at the most, stopping its loop after the
// repetitions the options ask for.
SongRun run_song(const PlayOptions& o, const SongFiles& files, Machine& m, Ticks first, double seconds) {
  driver::Music& music = kv_linked_driver().music();
  const Ticks limit = first + ticks_from_seconds(seconds);
  Progress progress("playing " + files.label, o.seconds.value_or(0.0));
  SongRun run;
  run.end = m.now();
  while (music.playing) {
    if (o.loops > 1 && music.song_loop && music.song_restarts + 1 >= std::uint32_t(o.loops)) kv_song_loop(0);
    const Ticks edge = m.pit().channel0_next_edge();
    if (edge >= limit) {
      m.run_until(limit);
      run.end = limit;
      run.cut = true;
      kv_song_halt();
      break;
    }
    m.run_until(edge);
    run.end = edge;
    progress.update(seconds_from_ticks(run.end - first));
  }
  progress.finish();
  return run;
}

// The bytes the MPU-401 was sent, from the song's first tick, as a MIDI file.
bool write_capture(const Mpu401& mpu, Ticks first, OutputFile& capture, const std::string& name,
                   std::string& error) {
  const Bytes midi = midi_file_from_capture(mpu.sent(), first);
  if (std::fwrite(midi.data(), 1, midi.size(), capture.stream()) != midi.size() || !capture.commit(error)) {
    if (error.empty()) error = quote(name) + ": writing failed";
    return false;
  }
  return true;
}

}  // namespace

int play_song(const PlayOptions& o, const SongFiles& files) {
  const double seconds = o.seconds.value_or(kDefaultSeconds);
  PlayOutput out(o.output);  // before the PC, so that it outlives the bus that writes to it
  OutputFile capture(o.capture);
  PcConfig config = o.pc;
  config.mpu401 = o.device == "mpu";
  config.time_limit_seconds = seconds + 120.0;
  // Playing a song leaves the machine's thread little to do besides the
  // chip's writes, so the synthesis runs inline: handing it to a thread of
  // its own would cost more in hand-overs than it saves.
  config.opl2_thread = false;
  std::ostringstream console;
  Pc pc(config, &console);
  Machine& m = pc.machine();
  std::string error;
  if (!out.open(m, m.audio().host_rate(), error) || (!o.capture.empty() && !capture.open(error))) {
    error_line("play", error);
    return 1;
  }
  // A file starts at the song's first tick, or with --from-power-on at the
  // PC's power-on; live, everything plays as it comes.
  SongWav song_wav;
  StartTrim trim(out.live() ? *out.sink() : song_wav, o.from_power_on || out.live());
  m.audio().set_sink(&trim);
  rtl::ProgramScope scope(pc.runtime());
  Memory& mem = m.memory();
  kv_driver_start();
  // As a player program would: find the card, whose detection leaves the
  // mixer's FM level at its reset value (-12 dB), and open that level, so
  // that the file holds the chip's own output level.
  if (config.sound_blaster && kv_dsp_detect() != -1) kv_mix_fm(15, 15);
  load_instruments(mem, files);
  // The sequencer is held (no routing bit) while the song loads: the load
  // takes several timer periods, whose interrupts wait until it ends.
  kv_set_output_flags(output_flag::kAtStart & ~output_flag::kFm);
  std::uint8_t flags = 0;
  if (!prepare_output(o, flags, error)) {
    error_line("play", error);
    return 1;
  }
  if (!start_song(o, mem, files)) {
    error_line("play", "the driver refused " + quote(files.label));
    return 1;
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
  if (!out.live()) song_wav.open(*out.sink());

  const SongRun run = run_song(o, files, m, first, seconds);
  // Live, the device still holds the last moments: let them play.
  if (out.live()) m.run_until(m.now() + ticks_from_ms(300));
  m.audio().render_until(std::max(run.end, m.now()));
  m.audio().set_sink(nullptr);
  song_wav.finish(sample_at(run.end, rate) - trim.left_out());
  kv_driver_shutdown();
  if (!out.close(true, error)) {
    error_line("play", error);
    return 1;
  }
  if (mpu && !o.capture.empty() && !write_capture(*mpu, first, capture, o.capture, error)) {
    error_line("play", error);
    return 1;
  }
  if (run.cut) note("play", seconds_limit_note(seconds));
  const double seconds_out =
      out.live() ? seconds_from_ticks(run.end - first) : double(sample_at(run.end, rate) - trim.left_out()) / rate;
  note("play", play_summary(o, files.label, seconds_out, "", trim.left_out(), rate) +
                   (mpu && !o.capture.empty() ? ", MPU-401 bytes to " + quote(o.capture) : std::string()));
  return 0;
}

}  // namespace kova::tools
