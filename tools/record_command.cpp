// kova record: records the Sound Blaster's input through the driver (services
// 60, 69 and 61) into a raw sample file, the DSP hearing a WAV file or silence.
//
// The recording is made on the virtual PC into a DOS file of a private
// folder and then moved to OUT.RAW, so OUT.RAW may be any host path and is
// either the whole recording or untouched.
#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "kvlib/kvlib.h"
#include "pc/pc.h"
#include "tools/commands.h"
#include "tools/host_files.h"
#include "tools/options.h"
#include "tools/progress.h"
#include "tools/sound_card_options.h"

namespace kova::tools {

namespace {

namespace fs = std::filesystem;

constexpr char kDosName[] = "KOVAREC.RAW";
constexpr double kMaxSeconds = 3600.0;

int fail(const std::string& message) {
  std::cerr << "kova record: " << message << "\n";
  return 1;
}

// A folder of its own for the recording, removed with its contents.
struct ScratchFolder {
  fs::path path;
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "kova-record-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

// What the program on the PC does: start, record for `seconds` with a step
// every 20 ms, end. Returns the exit status. Unless `from_power_on`, the
// input starts with the recording's first sample, as a tape started when the
// recording starts, rather than at the PC's power-on.
int record_on(Pc& pc, unsigned rate, double seconds, bool from_power_on) {
  Machine& m = pc.machine();
  kv_driver_start();
  if (kv_dsp_detect() == -1) {
    kv_driver_shutdown();
    return fail("no Sound Blaster answered on the virtual PC");
  }
  int status = 0;
  if (!from_power_on) pc.sound_blaster()->dsp().cue_microphone();
  if (kv_raw_capture(kDosName, rate) == -1) {
    status = fail("the driver could not start the recording");
  } else {
    Progress progress("recording");
    Ticks start = m.now(), end = start + ticks_from_seconds(seconds);
    while (m.now() < end) {
      m.run_until(std::min(end, m.now() + ticks_from_ms(20)));
      if (kv_raw_capture_step() == -1) {
        status = fail("writing the recording failed");
        break;
      }
      progress.update(seconds_from_ticks(m.now() - start));
    }
    kv_raw_capture_end();
  }
  kv_dsp_release();
  kv_driver_shutdown();
  return status;
}

int run_record(const Args& args) {
  PcConfig config;
  std::string out, input;
  double seconds = 0, rate = 0;
  bool from_power_on = false;
  OptionReader r("record", args);
  while (r.next()) {
    int status = -1;
    if (take_sound_card_option(r, config, status)) {
      if (status >= 0) return status;
    } else if (r.is("--rate")) {
      if (!r.number(rate, 16, 65535) || rate != double(long(rate)))
        return r.fail("--rate takes a sample rate of 16 to 65535 Hz");
    } else if (r.is("--seconds")) {
      if (!r.number(seconds, 0.001, kMaxSeconds)) return r.error();
    } else if (r.is("--input")) {
      if (!r.value(input)) return r.error();
    } else if (r.is("--from-power-on")) {
      from_power_on = true;
    } else if (r.positional() && out.empty()) {
      out = r.current();
    } else if (r.positional()) {
      return r.fail("give one output file");
    } else {
      return r.unknown();
    }
  }
  if (out.empty()) return usage_error("record", "give the raw file to write");
  if (rate == 0 || seconds == 0) return usage_error("record", "give --rate R and --seconds S");
  if (!config.sound_blaster) return fail("recording needs a Sound Blaster");

  ScratchFolder scratch;
  if (scratch.path.empty()) return fail("cannot make a temporary folder");
  config.dos_folder = scratch.path.string();
  config.sb_microphone_wav = input;  // a bad WAV is reported by the PC's construction
  Pc pc(config, &std::cerr);
  int status = pc.run([&] { return record_on(pc, unsigned(rate), seconds, from_power_on); });
  if (status != 0) return status;

  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!read_file(scratch.path / kDosName, bytes, error)) return fail(error);
  if (!write_atomically(out, bytes, error)) return fail(error);
  return 0;
}

}  // namespace

Subcommand record_command() {
  return {"record", "record the Sound Blaster's input into a raw sample file",
          std::string("usage: kova record OUT.RAW --rate R --seconds S [--input IN.WAV] [options]\n\n"
                      "Records through the Kova driver on the virtual PC: the DSP samples its\n"
                      "input at R Hz (as the time constant 256 - 1000000 / R gives it) for S\n"
                      "seconds of virtual time, and OUT.RAW gets the 8-bit unsigned samples,\n"
                      "without a header. The input is IN.WAV played into the microphone from\n"
                      "the recording's first sample on, or silence; the DSP takes the file's\n"
                      "band-limited signal at its own sampling instants.\n\n"
                      "  --rate R        sample rate in Hz (16 to 65535)\n"
                      "  --seconds S     how long to record\n"
                      "  --input IN.WAV  what the microphone hears (8- or 16-bit PCM)\n"
                      "  --from-power-on IN.WAV from the PC's power-on instead: the recording\n"
                      "                  then starts where the driver had found the card\n") +
              kSoundCardUsage,
          run_record};
}

}  // namespace kova::tools
