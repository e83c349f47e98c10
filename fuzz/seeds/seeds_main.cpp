// kova_fuzz_seeds DIR: writes the seed inputs of every fuzz target into
// DIR/TARGET/, all of them made here: the demonstration's generated files
// and small files of each format written by fuzz/seeds/formats.h.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "assets/bank.h"
#include "assets/bytes.h"
#include "assets/demo_assets.h"
#include "assets/midi.h"
#include "fuzz/harness/ports.h"
#include "fuzz/seeds/formats.h"
#include "pc/host/png_image.h"
#include "tools/resource_file.h"

namespace kova::fuzz::seeds {
namespace {

namespace fs = std::filesystem;

// target -> seed name -> bytes
using SeedSet = std::map<std::string, std::map<std::string, Bytes>>;

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};

// Tracks that use what sequencers write: running status, sysex, long meta
// events, tempo changes, program changes, pitch bends, rhythm mode.
std::vector<Bytes> sequencer_tracks() {
  Bytes lead = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // 500000 us a quarter
                0x00, 0xC0, 0x05, 0x00, 0x90, 60,   100,  0x30, 62,   90,   0x30, 60,
                0,    0x00, 62,   0,    0x00, 0xE0, 0x00, 0x50, 0x10, 0xB0, 0x07, 0x64};
  lead.insert(lead.end(), {0x00, 0xFF, 0x01, 0x81, 0x00});  // a text of 128 bytes
  lead.insert(lead.end(), 128, 'a');
  lead.insert(lead.end(), {0x00, 0xF0, 0x05, 0x43, 0x10, 0x4C, 0x00, 0xF7});
  lead.insert(lead.end(), kEnd.begin(), kEnd.end());
  Bytes drums = {0x00, 0xB9, 103, 127,  0x00, 0x99, 36, 120,  0x18, 38,  110,
                 0x18, 42,   90,  0x18, 0x89, 36,   0,  0x00, 0xB9, 103, 0};
  drums.insert(drums.end(), kEnd.begin(), kEnd.end());
  return {lead, drums};
}

void add_songs(SeedSet& s, const assets::FileSet& demo) {
  auto& midi = s["midi"];
  midi["techno4.mid"] = demo.at("TECHNO4.MID");
  const std::vector<Bytes> tracks = sequencer_tracks();
  midi["format1.mid"] = midi_file(1, 96, tracks);
  midi["format0.mid"] = midi_file(0, 480, {tracks[0]});
  midi["format2.mid"] = midi_file(2, 96, tracks);
  midi["empty.mid"] = midi_file(0, 96, {kEnd});
  assets::MidiTrack t;
  t.tempo(0, 250000);
  t.program(0, 0, 40);
  for (int i = 0; i < 8; ++i) t.note(std::uint32_t(i * 24), 20, 0, 60 + i, 100);
  midi["scale.mid"] = assets::encode_midi_file(96, {t}, 200);

  const Bytes bank = assets::make_bank();
  const std::vector<Bytes> instruments = {bank_instrument(bank, 0), bank_instrument(bank, 40),
                                          bank_instrument(bank, 80)};
  auto& cmf = s["cmf"];
  // A CMF music block is one track's events without the chunk header.
  const Bytes events(tracks[0].begin(), tracks[0].end());
  const Bytes rhythm(tracks[1].begin(), tracks[1].end());
  cmf["melody.cmf"] = cmf_file(instruments, 96, 120, events);
  cmf["rhythm.cmf"] = cmf_file(instruments, 200, 48, rhythm);
  cmf["fast.cmf"] = cmf_file({}, 1000, 96, events);
  cmf["empty.cmf"] = cmf_file({}, 200, 96, kEnd);
}

std::map<std::string, Bytes> voc_files(const Bytes& sound) {
  const Bytes h = voc_header();
  const Bytes sound1 = cat({{166, 0}, sound});
  std::map<std::string, Bytes> v;
  v["sound.voc"] = cat({h, voc_block(1, sound1), {0}});
  for (std::uint8_t pack : {1, 2, 3}) {
    v["adpcm" + std::to_string(pack) + ".voc"] = cat({h, voc_block(1, cat({{166, pack}, sound})), {0}});
  }
  v["continued.voc"] = cat({h, voc_block(1, sound1), voc_block(2, sound), {0}});
  v["silence.voc"] = cat({h, voc_block(1, sound1), voc_block(3, {0x00, 0x10, 166}), voc_block(1, sound1), {0}});
  v["extended.voc"] = cat({h, voc_block(8, {0x00, 0xD3, 0x00, 0x00}), voc_block(1, sound1), {0}});
  v["type9.voc"] = cat({h, voc_block(9, cat({{0x11, 0x2B, 0, 0, 8, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, sound})), {0}});
  v["marker.voc"] = cat({h, voc_block(1, sound1), voc_block(4, {1, 0}), voc_block(1, sound1), {0}});
  v["text.voc"] = cat({h, voc_block(5, cat({text("Kova"), {0}})), voc_block(1, sound1), {0}});
  v["repeat.voc"] = cat({h, voc_block(6, {2, 0}), voc_block(1, sound1), voc_block(7, {}), {0}});
  v["type12.voc"] = cat({h, voc_block(12, {0x80, 0x80})});
  v["unended.voc"] = cat({h, voc_block(1, sound1)});
  return v;
}

std::map<std::string, Bytes> wav_files(const assets::FileSet& demo, const Bytes& sound) {
  std::map<std::string, Bytes> w;
  w["ding.wav"] = demo.at("DING.WAV");
  w["short.wav"] = wav_file(11025, sound);
  w["slow.wav"] = wav_file(4000, Bytes(sound.begin(), sound.begin() + 256));
  w["stereo16.wav"] = wav_file(22050, Bytes(512, 0x40), 2, 16);
  w["empty.wav"] = wav_file(11025, {});
  return w;
}

void add_sounds(SeedSet& s, const assets::FileSet& demo) {
  const Bytes sound = wav_samples(demo.at("CHIMES.WAV"), 3000);
  const auto vocs = voc_files(sound);
  const auto wavs = wav_files(demo, sound);
  for (const char* t : {"voc_image", "voc_file", "host_readers"}) s[t].insert(vocs.begin(), vocs.end());
  for (const char* t : {"wav_image", "wav_file", "microphone"}) s[t].insert(wavs.begin(), wavs.end());
  for (const char* t : {"mixer", "speaker"}) {
    s[t].insert(wavs.begin(), wavs.end());
    s[t]["sound.voc"] = vocs.at("sound.voc");
    s[t]["silence.voc"] = vocs.at("silence.voc");
  }
  const Bytes some(sound.begin(), sound.begin() + 1500);
  for (std::uint8_t mode : {0, 1, 2, 3, 7}) {
    for (unsigned rate : {8000u, 22050u}) {
      s["raw"]["mode" + std::to_string(mode) + "-" + std::to_string(rate) + ".raw"] =
          cat({{mode, std::uint8_t(rate), std::uint8_t(rate >> 8)}, some});
    }
  }
}

void add_instruments(SeedSet& s) {
  const Bytes bank = assets::make_bank();
  s["ibk"]["mt32.ibk"] = bank;
  s["ibk"]["short.ibk"] = Bytes(bank.begin(), bank.begin() + 300);
  for (int p : {0, 33, 118}) s["sbi"][std::to_string(p) + ".sbi"] = sbi_file("seed", bank_instrument(bank, p));
}

void add_pictures(SeedSet& s, const assets::FileSet& demo) {
  for (const char* name : {"BALL.PIX", "LOGO.PIX", "SCI_FI10.PIX"}) s["pix"][name] = demo.at(name);
  s["pix"]["tiny.pix"] = {2, 0, 2, 0, 1, 0, 0, 2};
  s["col"]["standard.col"] = demo.at("STANDARD.COL");

  const fs::path tmp = fs::temp_directory_path() / "kova-fuzz-seed.png";
  auto png = [&](auto write) {
    write(tmp.string());
    std::ifstream in(tmp, std::ios::binary);
    Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(tmp);
    return b;
  };
  const Bytes rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 250, 250, 250, 255};
  s["png"]["rgba.png"] = png([&](const std::string& p) { write_png_rgba(p, 2, 2, rgba.data()); });
  const Bytes rgb = {10, 20, 30, 40, 50, 60, 70, 80, 90};
  s["png"]["rgb.png"] = png([&](const std::string& p) { write_png_rgb(p, 3, 1, rgb.data()); });
  const Bytes indexes = {0, 1, 1, 0};
  const Bytes map = {0, 0, 0, 255, 255, 0};
  s["png"]["indexed.png"] =
      png([&](const std::string& p) { write_png_indexed(p, 2, 2, indexes.data(), map.data(), 2); });
}

void add_files(SeedSet& s, const assets::FileSet& demo) {
  std::vector<tools::ResourceItem> items;
  for (const char* name : {"BALL.PIX", "KOVA.TXT", "DING.WAV"}) items.push_back({name, demo.at(name)});
  const Bytes sound = wav_samples(demo.at("DING.WAV"), 800);
  items.push_back({"BEEP.VOC", cat({voc_header(), voc_block(1, cat({{166, 0}, sound})), {0}})});
  s["resource"]["game.res"] = tools::build_resource(items);
  s["resource"]["one.res"] = tools::build_resource({items[1]});
  s["host_readers"]["game.res"] = s["resource"]["game.res"];
  s["host_readers"]["ball.pix"] = demo.at("BALL.PIX");
  s["host_readers"]["standard.col"] = demo.at("STANDARD.COL");
  s["host_readers"]["ding.wav"] = demo.at("DING.WAV");
  s["host_readers"]["stereo16.wav"] = wav_file(22050, Bytes(512, 0x40), 2, 16);
  s["host_readers"]["techno4.mid"] = demo.at("TECHNO4.MID");
  {
    // The song in a RIFF RMID file, and with an 8-byte header.
    const Bytes song = midi_file(0, 96, {kEnd});
    assets::ByteWriter w;
    w.text("RIFF");
    w.u32le(std::uint32_t(12 + song.size()));
    w.text("RMIDdata");
    w.u32le(std::uint32_t(song.size()));
    w.bytes(song);
    s["host_readers"]["song.rmi"] = w.take();
    Bytes longer = song;
    longer[7] = 8;
    longer.insert(longer.begin() + 14, {0, 0});
    s["host_readers"]["long-header.mid"] = longer;
  }
  s["host_readers"]["mt32.ibk"] = assets::make_bank();
  s["host_readers"]["slow.wav"] = wav_file(16, Bytes(64, 0x90));
  s["host_readers"]["fast16.wav"] = wav_file(48000, Bytes(4000, 0x20), 2, 16);

  // A note on channel 0: its operators, frequency and key, then key off.
  s["opl_trace"]["note.trace"] = text(
      "# one note on channel 0\n0 01 20\n0 20 01\n0 23 01\n0 40 10\n0 43 00\n0 60 F0\n0 63 F0\n"
      "0 80 77\n0 83 77\n0 A0 98\n0 B0 31\n\n24858 B0 11\n");
  s["opl_trace"]["rhythm.trace"] = text("0 BD 20\n100 BD 30\n0x200 0xBD 0x21\n4000 bd 20\r\n");
  s["host_readers"]["note.trace"] = s["opl_trace"]["note.trace"];

  int i = 0;
  for (const auto& [name, bytes] : demo) s["demo_files"][name] = cat({{std::uint8_t(i++)}, bytes});
}

// Port operations as the ports target reads them.
class PortScript {
 public:
  PortScript& out(std::uint16_t port, std::uint8_t value) { return op(PortOp::kOut, index(port), value, 0); }
  PortScript& in(std::uint16_t port) { return op(PortOp::kIn, index(port), 0, 0); }
  PortScript& idle(std::uint8_t units) { return op(PortOp::kIdle, 0, 0, units); }
  PortScript& poke(std::uint16_t offset, std::uint8_t value) {
    return op(PortOp::kPoke, std::uint8_t(offset >> 8), std::uint8_t(offset), value);
  }
  PortScript& poke_vga(std::uint16_t offset, std::uint8_t value) {
    return op(PortOp(0x80 | std::uint8_t(PortOp::kPoke)), std::uint8_t(offset >> 8), std::uint8_t(offset), value);
  }
  PortScript& sti() { return op(PortOp::kInterruptFlag, 0, 1, 0); }
  Bytes take() { return std::move(bytes_); }

 private:
  static std::uint8_t index(std::uint16_t port) {
    for (std::size_t i = 0; i < std::size(kPorts); ++i)
      if (kPorts[i] == port) return std::uint8_t(i);
    return 0;
  }
  PortScript& op(PortOp kind, std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    bytes_.insert(bytes_.end(), {std::uint8_t(kind), a, b, c});
    return *this;
  }
  Bytes bytes_;
};

void add_port_scripts(SeedSet& s) {
  auto& p = s["ports"];
  // The DSP reset, then 8-bit output of 256 bytes by DMA channel 1 at page 1.
  PortScript dsp;
  dsp.out(0x226, 1).idle(1).out(0x226, 0).idle(5).in(0x22E).in(0x22A);
  for (int i = 0; i < 256; i += 16) dsp.poke(std::uint16_t(i), std::uint8_t(i));
  dsp.out(0x0A, 0x05)
      .out(0x0C, 0)
      .out(0x0B, 0x59)
      .out(0x02, 0)
      .out(0x02, 0)
      .out(0x03, 0xFF)
      .out(0x03, 0)
      .out(0x83, 0x01)
      .out(0x0A, 0x01)
      .out(0x22C, 0xD1)
      .out(0x22C, 0x40)
      .out(0x22C, 0xA6)
      .out(0x22C, 0x14)
      .out(0x22C, 0xFF)
      .out(0x22C, 0x00)
      .sti()
      .idle(255)
      .idle(255)
      .in(0x22E)
      .out(0x22C, 0xD0);
  p["dsp.ops"] = dsp.take();
  // An OPL2 note and its timers.
  PortScript opl;
  for (auto [reg, value] : std::initializer_list<std::pair<int, int>>{{0x01, 0x20},
                                                                      {0x20, 0x01},
                                                                      {0x23, 0x01},
                                                                      {0x40, 0x10},
                                                                      {0x60, 0xF0},
                                                                      {0x63, 0xF0},
                                                                      {0x80, 0x77},
                                                                      {0x83, 0x77},
                                                                      {0xA0, 0x98},
                                                                      {0xB0, 0x31},
                                                                      {0x02, 0xFF},
                                                                      {0x04, 0x21},
                                                                      {0xBD, 0x3F}})
    opl.out(0x388, std::uint8_t(reg)).in(0x388).out(0x389, std::uint8_t(value)).idle(2);
  p["opl2.ops"] = opl.idle(255).in(0x388).take();
  // Timer channels 0 and 2 and the speaker gate; the mixer chip; the MPU-401.
  p["timers.ops"] = PortScript()
                        .out(0x43, 0x34)
                        .out(0x40, 0x52)
                        .out(0x40, 0x09)
                        .out(0x43, 0xB6)
                        .out(0x42, 0x00)
                        .out(0x42, 0x10)
                        .out(0x61, 0x03)
                        .sti()
                        .idle(200)
                        .out(0x61, 0x00)
                        .out(0x224, 0x22)
                        .out(0x225, 0xFF)
                        .in(0x225)
                        .out(0x331, 0xFF)
                        .in(0x330)
                        .out(0x331, 0x3F)
                        .out(0x330, 0x90)
                        .in(0x201)
                        .out(0x201, 0)
                        .idle(50)
                        .in(0x201)
                        .take();
  // Mode 13h's unchained planes, the DAC and a retrace wait.
  p["vga.ops"] = PortScript()
                     .out(0x3C4, 0x04)
                     .out(0x3C5, 0x06)
                     .out(0x3D4, 0x14)
                     .out(0x3D5, 0x00)
                     .out(0x3D4, 0x17)
                     .out(0x3D5, 0xE3)
                     .out(0x3C4, 0x02)
                     .out(0x3C5, 0x0F)
                     .out(0x3C8, 0x01)
                     .out(0x3C9, 0x3F)
                     .out(0x3C9, 0x00)
                     .out(0x3C9, 0x20)
                     .poke_vga(0x10, 1)
                     .in(0x3DA)
                     .idle(255)
                     .in(0x3DA)
                     .take();
}

}  // namespace
}  // namespace kova::fuzz::seeds

int main(int argc, char** argv) {
  using namespace kova::fuzz::seeds;
  if (argc != 2) {
    std::fprintf(stderr, "usage: kova_fuzz_seeds DIR\n");
    return 2;
  }
  const kova::assets::FileSet demo = kova::assets::generate_demo_assets();
  SeedSet seeds;
  add_songs(seeds, demo);
  add_sounds(seeds, demo);
  add_instruments(seeds);
  add_pictures(seeds, demo);
  add_files(seeds, demo);
  add_port_scripts(seeds);
  std::size_t count = 0;
  for (const auto& [target, files] : seeds) {
    const fs::path dir = fs::path(argv[1]) / target;
    fs::create_directories(dir);
    for (const auto& [name, bytes] : files) {
      std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      if (!out) {
        std::fprintf(stderr, "kova_fuzz_seeds: cannot write %s\n", (dir / name).c_str());
        return 1;
      }
      ++count;
    }
  }
  std::printf("kova_fuzz_seeds: %zu seeds for %zu targets in %s\n", count, seeds.size(), argv[1]);
  return 0;
}
