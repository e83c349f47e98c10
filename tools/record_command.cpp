// kova record: records the Sound Blaster's input through the driver (services
// 60, 69 and 61) into a raw sample file, the DSP hearing a WAV file or silence.
//
// The recording is made on the virtual PC into a DOS file of a private
// folder and then written to OUT.RAW through OutputFile, so OUT.RAW may be
// any host path, a link, a device or '-', and is either the whole
// recording or untouched.
#include <filesystem>
#include <iostream>

#include "kvlib/kvlib.h"
#include "pc/host/wav_file.h"
#include "pc/pc.h"
#include "tools/commands.h"
#include "tools/host_files.h"
#include "tools/host_formats.h"
#include "tools/options.h"
#include "tools/output_file.h"
#include "tools/progress.h"
#include "tools/sound_card_options.h"
#include "tools/sound_image.h"

namespace kova::tools {

namespace {

constexpr char kDosName[] = "KOVAREC.RAW";
constexpr char kMicrophoneName[] = "KOVAMIC.WAV";
constexpr double kMaxSeconds = 3600.0;

int fail(const std::string& message) {
  error_line("record", message);
  return 1;
}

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
    Progress progress("recording", seconds);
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

// The microphone's WAV, whatever its form, as the 16-bit mono file the
// PC's microphone reads (it resamples on its own).
bool microphone_file(const std::string& input, const ScratchFolder& scratch, std::string& path, std::string& error) {
  Bytes bytes;
  if (!read_input(input, bytes, error)) return false;
  std::vector<std::int16_t> samples;
  int rate = 0;
  if (identify(bytes) != FileKind::kWav) {
    error = quote(input) + " is " + describe(identify(bytes)) + ", not a WAV file";
    return false;
  }
  if (!wav_as_16bit_mono(bytes, samples, rate, error)) {
    error = quote(input) + " " + error;
    return false;
  }
  path = (scratch.path() / kMicrophoneName).string();
  try {
    write_wav_file(path, rate, samples);
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  return true;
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
    } else if (take_quiet(r)) {
    } else if (r.is("--rate")) {
      if (!r.number(rate, 1, 65535) || rate != double(long(rate)) || !dsp_plays_rate(rate))
        return r.fail("--rate takes a sample rate the card records, 3906 to 22727 Hz (time constants 0 to 212)");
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
  if (std::string why = check_outputs({input}, {out}); !why.empty()) return usage_error("record", why);
  if (!config.sound_blaster) return fail("recording needs a Sound Blaster");

  ScratchFolder scratch;
  if (scratch.path().empty()) return fail("cannot make a temporary folder");
  std::string error;
  if (!input.empty() && !microphone_file(input, scratch, config.sb_microphone_wav, error)) return fail(error);
  config.dos_folder = scratch.path().string();
  Pc pc(config, &std::cout);
  int status = pc.run([&] { return record_on(pc, unsigned(rate), seconds, from_power_on); });
  if (status != 0) return status;

  std::vector<std::uint8_t> bytes;
  if (!read_file(scratch.path() / kDosName, bytes, error)) return fail(error);
  if (!write_output(out, bytes, error)) return fail(error);
  note("record", std::to_string(bytes.size()) + " bytes at " + std::to_string(long(rate)) + " Hz written to " +
                     (out == "-" ? std::string("standard output") : quote(out)));
  return 0;
}

}  // namespace

Subcommand record_command() {
  return {"record", "record the Sound Blaster's input into a raw sample file",
          std::string("usage: kova record OUT.RAW --rate R --seconds S [--input IN.WAV] [options]\n\n"
                      "Records through the Kova driver on the virtual PC: the DSP samples its\n"
                      "input at R Hz (as the time constant 256 - 1000000 / R gives it) for S\n"
                      "seconds of virtual time, and OUT.RAW ('-': standard output) gets the\n"
                      "8-bit unsigned samples, without a header. The input is IN.WAV played\n"
                      "into the microphone from the recording's first sample on, or silence;\n"
                      "the DSP takes the file's band-limited signal at its own sampling\n"
                      "instants.\n\n"
                      "  --rate R        sample rate in Hz (3906 to 22727, the rates the card records)\n"
                      "  --seconds S     how long to record\n"
                      "  --input IN.WAV  what the microphone hears (any PCM or float WAV)\n"
                      "  --from-power-on IN.WAV from the PC's power-on instead: the recording\n"
                      "                  then starts where the driver had found the card\n") +
              kSoundCardUsage + kQuietUsage,
          run_record};
}

}  // namespace kova::tools
