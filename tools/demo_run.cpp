#include "tools/demo_run.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <vector>

#include "assets/built_assets.h"
#include "assets/write_files.h"
#include "demo/demo.h"
#include "pc/devices/vga/vga.h"
#include "pc/host/frame_sink.h"
#include "pc/host/png_image.h"
#include "pc/host/png_writer_thread.h"
#include "pc/host/wav_file.h"
#include "tools/live_frontend.h"

namespace kova::tools {

namespace fs = std::filesystem;

namespace {

// Keeps every n-th Mode-X frame as frame-NNNNN.png and a thumbnail of each
// for the contact sheet.
class DemoFrames : public FrameSink {
 public:
  DemoFrames(std::string folder, int every) : folder_(std::move(folder)), every_(every) {}
  void set_every(std::uint64_t n) { every_ = n ? n : 1; }

  bool wants(std::uint64_t number) override { return number % every_ == 0; }
  void frame(const VideoFrame& f) override {
    if (!f.indexed || !f.palette) return;  // blank text-mode frames are not kept
    char name[32];
    std::snprintf(name, sizeof name, "frame-%05llu.png", static_cast<unsigned long long>(f.number));
    writer_.submit((fs::path(folder_) / name).string(), f.width, f.height, f.indexed, f.palette);
    thumbnails_.push_back(thumbnail(f));
  }
  // Waits until every frame file is on disk.
  void finish() { writer_.finish(); }

  // A grid of half-size thumbnails, four across.
  void write_contact_sheet(const std::string& path) const {
    if (thumbnails_.empty()) return;
    const int columns = 4, gap = 4;
    int rows = int((thumbnails_.size() + columns - 1) / columns);
    int w = columns * (kThumbW + gap) + gap, h = rows * (kThumbH + gap) + gap;
    std::vector<std::uint8_t> sheet(std::size_t(w) * h * 3, 24);
    for (std::size_t i = 0; i < thumbnails_.size(); ++i) {
      int x0 = gap + int(i % columns) * (kThumbW + gap), y0 = gap + int(i / columns) * (kThumbH + gap);
      for (int y = 0; y < kThumbH; ++y)
        std::copy_n(&thumbnails_[i][std::size_t(y) * kThumbW * 3], kThumbW * 3,
                    &sheet[(std::size_t(y0 + y) * w + x0) * 3]);
    }
    write_png_rgb(path, w, h, sheet.data());
  }
  std::size_t kept() const { return thumbnails_.size(); }

 private:
  static constexpr int kThumbW = 160, kThumbH = 120;
  static std::vector<std::uint8_t> thumbnail(const VideoFrame& f) {
    std::vector<std::uint8_t> t(std::size_t(kThumbW) * kThumbH * 3);
    for (int y = 0; y < kThumbH; ++y) {
      int sy = y * f.height / kThumbH;
      for (int x = 0; x < kThumbW; ++x) {
        int sx = x * f.width / kThumbW;
        const std::uint8_t* p = &f.rgb[(std::size_t(sy) * f.width + sx) * 3];
        std::copy_n(p, 3, &t[(std::size_t(y) * kThumbW + x) * 3]);
      }
    }
    return t;
  }

  std::string folder_;
  std::uint64_t every_;
  std::vector<std::vector<std::uint8_t>> thumbnails_;
  PngWriterThread writer_;
};

// Reports virtual time on stderr once a virtual second.
class Progress {
 public:
  Progress(Machine& m, bool on) : m_(m), on_(on) {
    if (!on_) return;
    slot_ = m_.scheduler().add(&Progress::tick, this);
    m_.scheduler().schedule(slot_, m_.now() + kTicksPerSecond);
  }
  ~Progress() {
    if (on_) std::cerr << "\n";
  }

 private:
  static void tick(void* self, Ticks when) {
    auto* p = static_cast<Progress*>(self);
    std::cerr << "\rkova demo: " << std::llround(seconds_from_ticks(when)) << " s of the demonstration rendered"
              << std::flush;
    p->m_.scheduler().schedule(p->slot_, when + kTicksPerSecond);
  }
  Machine& m_;
  bool on_;
  int slot_ = -1;
};

// The PC a run uses: the demonstration's files in its DOS folder (generated
// into a temporary folder unless the options name one) and the scripted key.
class DemoPc {
 public:
  explicit DemoPc(DemoRunOptions o) {
    if (o.asset_dir.empty()) {
      generated_ = std::make_unique<GeneratedAssets>();
      o.asset_dir = generated_->folder();
    }
    o.config.dos_folder = o.asset_dir;
    pc_ = std::make_unique<Pc>(o.config, o.console ? o.console : &std::cout);
    if (o.key_at) pc_->machine().keyboard().press_at(ticks_from_seconds(*o.key_at), ' ');
  }
  Pc& pc() { return *pc_; }

 private:
  std::unique_ptr<GeneratedAssets> generated_;  // outlives the PC that reads it
  std::unique_ptr<Pc> pc_;
};

}  // namespace

GeneratedAssets::GeneratedAssets() {
  std::string pattern = (fs::temp_directory_path() / "kova-assets-XXXXXX").string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("cannot make a temporary folder for the demonstration's files");
  folder_ = buf.data();
  std::string error;
  if (assets::write_demo_assets(assets::built_demo_assets(), folder_, error) == 0) {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
    throw std::runtime_error(error);
  }
}

GeneratedAssets::~GeneratedAssets() {
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

int run_demo_headless(const DemoRunOptions& options, double* virtual_seconds) {
  std::error_code ec;
  fs::create_directories(options.render_dir, ec);
  if (!fs::is_directory(options.render_dir))
    throw std::runtime_error("cannot create the folder '" + options.render_dir + "'");

  const DemoRunOptions& o = options;
  DemoPc demo_pc(o);
  Pc& pc = demo_pc.pc();
  Machine& m = pc.machine();

  WavWriter wav;
  std::string wav_path = (fs::path(o.render_dir) / "demo.wav").string();
  if (!wav.open(wav_path, m.audio().host_rate())) throw std::runtime_error("cannot write '" + wav_path + "'");
  m.audio().set_sink(&wav);
  DemoFrames frames(o.render_dir, 1);
  frames.set_every(o.frames_every > 0 ? std::uint64_t(o.frames_every) : 60);
  pc.vga().add_frame_sink(&frames);

  int status;
  {
    Progress progress(m, o.progress);
    status = pc.run(demo::demo_main);
  }
  m.audio().render_until(m.now());
  m.audio().set_sink(nullptr);
  pc.vga().remove_frame_sink(&frames);
  if (!wav.close()) throw std::runtime_error("writing '" + wav_path + "' failed");
  frames.finish();
  frames.write_contact_sheet((fs::path(o.render_dir) / "contact.png").string());
  if (virtual_seconds) *virtual_seconds = seconds_from_ticks(m.now());
  if (o.summary)
    std::cerr << "kova demo: " << seconds_from_ticks(m.now()) << " s rendered into " << o.render_dir << " ("
            << frames.kept() << " frames, demo.wav, contact.png)\n";
  return status;
}

int run_demo_live(const DemoRunOptions& options) {
  DemoRunOptions o = options;
  o.config.time_limit_seconds = 1e12;  // a person decides when it ends
  DemoPc demo_pc(o);
  Pc& pc = demo_pc.pc();
  Machine& m = pc.machine();
  LiveFrontend live;
  std::string error;
  if (!live.open(m, "Kova demonstration", true, error)) throw std::runtime_error("no live window: " + error);
  m.audio().set_sink(live.audio_sink());
  pc.vga().add_frame_sink(live.frame_sink());
  int status = pc.run(demo::demo_main);
  pc.vga().remove_frame_sink(live.frame_sink());
  m.audio().set_sink(nullptr);
  live.close();
  return status;
}

}  // namespace kova::tools
