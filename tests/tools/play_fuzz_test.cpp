// A fuzz-style round through kova play: every file of the corpus (the
// forms the tests build and the demonstration's own files), cut at ten
// lengths and with each length field corrupted, through every mode. No run
// may crash or stop the virtual PC, and a run that exits 0 must have
// written the file's sound: what the intact file gives, up to where the
// damaged one ends, and no longer.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <map>

#include "assets/built_assets.h"
#include "assets/write_files.h"
#include "support/sound_files.h"
#include "support/temp_folder.h"
#include "tests/driver/music_rig.h"
#include "tests/tools/cli_run.h"
#include "tests/tools/wav_forms.h"

namespace kova {
namespace {

using test::Bytes;

// Where a file's length fields are: offset and width, little- or big-endian.
struct Field {
  std::size_t at;
  int bytes;
  bool big_endian;
};

std::uint64_t get(const Bytes& b, const Field& f) {
  std::uint64_t v = 0;
  for (int i = 0; i < f.bytes; ++i)
    v |= std::uint64_t(b[f.at + std::size_t(i)]) << (8 * (f.big_endian ? f.bytes - 1 - i : i));
  return v;
}
void set(Bytes& b, const Field& f, std::uint64_t v) {
  for (int i = 0; i < f.bytes; ++i)
    b[f.at + std::size_t(i)] = std::uint8_t(v >> (8 * (f.big_endian ? f.bytes - 1 - i : i)));
}

// The length fields of a RIFF (WAV, RMID), VOC, MIDI or CMF file.
std::vector<Field> length_fields(const Bytes& b) {
  std::vector<Field> fields;
  const auto text = [&](std::size_t at, const char* s) {
    return b.size() >= at + 4 && std::equal(s, s + 4, b.begin() + long(at));
  };
  if (text(0, "RIFF")) {
    fields.push_back({4, 4, false});
    for (std::size_t at = 12; at + 8 <= b.size();) {
      fields.push_back({at + 4, 4, false});
      const std::size_t size = std::size_t(get(b, {at + 4, 4, false}));
      at += 8 + size + (size & 1);
    }
  } else if (text(0, "Crea")) {
    fields.push_back({20, 2, false});
    for (std::size_t at = 26; at + 4 <= b.size() && b[at] != 0;) {
      fields.push_back({at + 1, 3, false});
      at += 4 + std::size_t(get(b, {at + 1, 3, false}));
    }
  } else if (text(0, "MThd")) {
    for (std::size_t at = 0; at + 8 <= b.size();) {
      fields.push_back({at + 4, 4, true});
      at += 8 + std::size_t(get(b, {at + 4, 4, true}));
    }
  } else if (text(0, "CTMF")) {
    fields = {{6, 2, false}, {8, 2, false}, {36, 2, false}};
  }
  return fields;
}

// The file cut at ten lengths, and each length field set to 0, to its
// largest value, one more and half.
std::vector<Bytes> mutants(const Bytes& file) {
  std::vector<Bytes> out;
  for (std::size_t k = 0; k < 10; ++k) out.emplace_back(file.begin(), file.begin() + long(file.size() * k / 10));
  for (const Field& f : length_fields(file)) {
    const std::uint64_t v = get(file, f), max = (std::uint64_t(1) << (8 * f.bytes)) - 1;
    for (std::uint64_t w : {std::uint64_t(0), max, v + 1, v / 2}) {
      if (w == v || w > max) continue;
      Bytes m = file;
      set(m, f, w);
      out.push_back(m);
    }
  }
  return out;
}

std::map<std::string, Bytes> corpus() {
  std::map<std::string, Bytes> files;
  files["plain.wav"] = test::wav_file(11025, test::sound_bytes(6000));
  test::WavForm list16{22050, 16, 2, false, false, {{"LIST", test::list_info()}}, {}};
  files["list16.wav"] = test::wav_of(list16, test::tone(440.0, 22050, 0.3));
  test::WavForm ext{44100, 32, 1, true, true, {}, {{"id3 ", Bytes(5, 1)}}};
  files["ext.wav"] = test::wav_of(ext, test::tone(440.0, 44100, 0.2));
  files["blocks.voc"] =
      test::voc_file({test::voc_sound(166, 0, test::sound_bytes(3000)), test::voc_silence(1000, 166),
                      test::voc_block(2, test::sound_bytes(500, 3))});
  Bytes body9(12 + 4000, 0x11);  // 16-bit mono at 22050 Hz, then its samples
  const std::uint8_t header9[12] = {0x22, 0x56, 0, 0, 16, 1, 4, 0, 0, 0, 0, 0};
  std::copy(header9, header9 + 12, body9.begin());
  files["new.voc"] = test::voc_file({test::voc_block(5, {'x', 0}), test::voc_block(9, body9)});
  files["song.mid"] = test::midi_file(1, 96,
                                      {test::Track().tempo(0, 400000).end(200),
                                       test::Track().on(0, 0, 60).off(96, 0, 60).on(0, 0, 64).off(96, 0, 64).end()});
  // A CMF: its header, one instrument at 40, the music at 56.
  const std::uint8_t music[12] = {0x00, 0x90, 60, 100, 0x30, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
  Bytes cmf(56 + sizeof music, 0);
  cmf[0] = 'C', cmf[1] = 'T', cmf[2] = 'M', cmf[3] = 'F', cmf[6] = 40, cmf[8] = 56, cmf[10] = 48, cmf[12] = 96,
  cmf[36] = 1;
  std::fill(cmf.begin() + 40, cmf.begin() + 56, std::uint8_t(0x21));
  std::copy(music, music + sizeof music, cmf.begin() + 56);
  files["song.cmf"] = cmf;
  Bytes rmid;
  test::append_id(rmid, "RIFF");
  test::append_le(rmid, 4 + 8 + files["song.mid"].size(), 4);
  test::append_id(rmid, "RMID");
  test::append_chunk(rmid, "data", files["song.mid"]);
  files["song.rmi"] = rmid;
  test::TempFolder demo;
  std::string error;
  assets::write_demo_assets(assets::built_demo_assets(), demo.str(), error);
  for (const char* name : {"DING.WAV", "TADA.WAV", "TECHNO4.MID"}) files[name] = demo.read(name);
  return files;
}

TEST(KovaPlayFuzz, DamagedFilesNeverCrashAndNeverPlayWhatIsNotTheirSound) {
  test::TempFolder dir;
  // Sounds through the card, the mixer and the speaker; songs through the
  // sequencer (the other modes refuse a song by its first bytes, which the
  // refusal tests show).
  const std::vector<std::string> sound_modes = {"", "--mixer", "--output speaker"}, song_modes = {""};
  constexpr std::size_t kMargin = 44100 / 2;  // the end of a shorter sound: the ring's last lap, the tail
  struct Run {
    std::string file, mode;
    std::size_t mutant;  // SIZE_MAX: the intact file
    std::string input, output;
  };
  std::vector<Run> runs;
  for (const auto& [name, bytes] : corpus()) {
    const std::vector<Bytes> damaged = mutants(bytes);
    dir.write(name, bytes);
    for (std::size_t m = 0; m < damaged.size(); ++m) dir.write(name + "." + std::to_string(m), damaged[m]);
    const bool song = name.find(".wav") == std::string::npos && name.find(".WAV") == std::string::npos &&
                      name.find(".voc") == std::string::npos;
    const std::vector<std::string>& modes = song ? song_modes : sound_modes;
    for (std::size_t i = 0; i < modes.size(); ++i) {
      runs.push_back({name, modes[i], SIZE_MAX, name, name + ".m" + std::to_string(i) + ".ref.wav"});
      for (std::size_t m = 0; m < damaged.size(); ++m)
        runs.push_back({name, modes[i], m, name + "." + std::to_string(m),
                        name + ".m" + std::to_string(i) + "." + std::to_string(m) + ".wav"});
    }
  }
  // Side by side, a few at a time.
  std::vector<test::CliResult> results(runs.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::future<void>> workers;
  workers.reserve(6);
  for (int w = 0; w < 6; ++w)
    workers.push_back(std::async(std::launch::async, [&] {
      for (std::size_t i; (i = next++) < runs.size();)
        results[i] = test::run_cli(dir.path(), "play " + runs[i].mode + " --seconds 0.5 -q '" + runs[i].input +
                                                   "' -o '" + runs[i].output + "'");
    }));
  for (auto& w : workers) w.get();

  std::map<std::string, Bytes> reference;  // file and mode -> the intact file's sound
  for (std::size_t i = 0; i < runs.size(); ++i)
    if (runs[i].mutant == SIZE_MAX && results[i].status == 0)
      reference[runs[i].file + runs[i].mode] = dir.read(runs[i].output);
  std::size_t played = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Run& run = runs[i];
    const test::CliResult& r = results[i];
    SCOPED_TRACE(run.input + " " + run.mode);
    ASSERT_TRUE(r.status == 0 || r.status == 1 || r.status == 2) << "status " << r.status << ": " << r.err;
    if (r.status != 0 || run.mutant == SIZE_MAX) {
      EXPECT_FALSE(dir.exists(run.output) && r.status != 0) << "a refused run left its output";
      continue;
    }
    ++played;
    const auto ref = reference.find(run.file + run.mode);
    ASSERT_NE(ref, reference.end()) << "a damaged file played where the intact one does not";
    const Bytes out = dir.read(run.output);
    const std::size_t samples = (out.size() - 44) / 2, ref_samples = (ref->second.size() - 44) / 2;
    EXPECT_LE(samples, ref_samples + kMargin) << "it plays longer than the file's sound";
    const std::size_t same = samples > kMargin ? samples - kMargin : 0;
    EXPECT_TRUE(std::equal(out.begin() + 44, out.begin() + 44 + long(2 * same), ref->second.begin() + 44))
        << "what it plays is not the file's sound";
  }
  EXPECT_GT(played, 0u) << "some damaged files (a changed RIFF size, a shorter length) still play";
}

}  // namespace
}  // namespace kova
