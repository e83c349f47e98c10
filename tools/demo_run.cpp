#include "tools/demo_run.h"

#include <unistd.h>

#include <cmath>
#include <csignal>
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

// Keeps every n-th Mode-X frame as frame-NNNNN.png, and thumbnails of some
// of them for the contact sheet: at most kMaxTiles, evenly spaced, however
// many frames the run keeps. Memory stays the same however long the run.
class DemoFrames : public FrameSink {
 public:
  static constexpr std::size_t kMaxTiles = 24;

  DemoFrames(std::string folder, int every) : folder_(std::move(folder)), every_(every) {}
  void set_every(std::uint64_t n) { every_ = n ? n : 1; }

  bool wants(std::uint64_t number) override { return number % every_ == 0; }
  void frame(const VideoFrame& f) override {
    if (!f.indexed || !f.palette) return;  // blank text-mode frames are not kept
    char name[32];
    std::snprintf(name, sizeof name, "frame-%05llu.png", static_cast<unsigned long long>(f.number));
    writer_.submit((fs::path(folder_) / name).string(), f.width, f.height, f.indexed, f.palette);
    keep_tile(f);
    ++kept_;
  }
  // Waits until every frame file is on disk.
  void finish() { writer_.finish(); }

  // A grid of half-size thumbnails, four across; false when no frame was kept.
  bool write_contact_sheet(const std::string& path) const {
    if (tiles_.empty()) return false;
    const int columns = 4, gap = 4;
    int rows = int((tiles_.size() + columns - 1) / columns);
    int w = columns * (kThumbW + gap) + gap, h = rows * (kThumbH + gap) + gap;
    std::vector<std::uint8_t> sheet(std::size_t(w) * h * 3, 24);
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
      int x0 = gap + int(i % columns) * (kThumbW + gap), y0 = gap + int(i / columns) * (kThumbH + gap);
      for (int y = 0; y < kThumbH; ++y)
        std::copy_n(&tiles_[i][std::size_t(y) * kThumbW * 3], kThumbW * 3,
                    &sheet[(std::size_t(y0 + y) * w + x0) * 3]);
    }
    write_png_rgb(path, w, h, sheet.data());
    return true;
  }
  std::uint64_t kept() const { return kept_; }

 private:
  static constexpr int kThumbW = 160, kThumbH = 120;

  // Every tile_stride_-th kept frame has a tile; when there would be too
  // many, every other tile goes and the stride doubles.
  void keep_tile(const VideoFrame& f) {
    if (kept_ % tile_stride_ != 0) return;
    if (tiles_.size() == kMaxTiles) {
      for (std::size_t i = 1; i < kMaxTiles / 2; ++i) tiles_[i] = std::move(tiles_[2 * i]);
      tiles_.resize(kMaxTiles / 2);
      tile_stride_ *= 2;
      if (kept_ % tile_stride_ != 0) return;
    }
    tiles_.push_back(thumbnail(f));
  }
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
  std::uint64_t kept_ = 0;
  std::uint64_t tile_stride_ = 1;
  std::vector<std::vector<std::uint8_t>> tiles_;
  PngWriterThread writer_;
};

// The files a render leaves in its folder: demo.wav, contact.png and
// frame-N.png. They are written into a new folder inside it, and only when
// the run succeeds do they replace the earlier render's (its frames
// included, so old and new never mix). Other files in the folder are left
// alone; a failed run leaves the folder as it was.
class RenderFolder {
 public:
  explicit RenderFolder(const std::string& folder) : folder_(folder) {
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (!fs::is_directory(folder_)) throw std::runtime_error("cannot create the folder '" + folder + "'");
    std::string pattern = (folder_ / ".kova-render-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("cannot write into the folder '" + folder + "'");
    staging_ = buf.data();
  }
  ~RenderFolder() {
    std::error_code ignored;
    if (!staging_.empty()) fs::remove_all(staging_, ignored);
  }
  RenderFolder(const RenderFolder&) = delete;
  RenderFolder& operator=(const RenderFolder&) = delete;

  // Where the run writes.
  std::string staging() const { return staging_.string(); }
  // The run's files replace the earlier render's; returns how many of those were removed.
  int commit() {
    int removed = 0;
    for (const auto& e : fs::directory_iterator(folder_))
      if (is_render_file(e.path().filename().string()) && !e.is_directory()) {
        fs::remove(e.path());
        ++removed;
      }
    for (const auto& e : fs::directory_iterator(staging_)) fs::rename(e.path(), folder_ / e.path().filename());
    fs::remove(staging_);
    staging_.clear();
    return removed;
  }

 private:
  static bool is_render_file(const std::string& name) {
    if (name == "demo.wav" || name == "contact.png") return true;
    const std::string prefix = "frame-", suffix = ".png";
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      return false;
    for (std::size_t i = prefix.size(); i < name.size() - suffix.size(); ++i)
      if (name[i] < '0' || name[i] > '9') return false;
    return true;
  }

  fs::path folder_;
  fs::path staging_;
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

// Ctrl+C (or a TERM signal) during a render stops it between two moments of
// virtual time, by an exception, so that the render's folder is cleaned up
// and left as it was.
class Interruption {
 public:
  Interruption() {
    struct sigaction a {};
    a.sa_handler = &Interruption::on_signal;
    sigemptyset(&a.sa_mask);
    sigaction(SIGINT, &a, &old_int_);
    sigaction(SIGTERM, &a, &old_term_);
  }
  // Made before the PC it watches and so gone after it: the PC's slot needs no cancelling.
  ~Interruption() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
    signalled_ = 0;
  }
  Interruption(const Interruption&) = delete;
  Interruption& operator=(const Interruption&) = delete;

  // Looks for a signal now, and every 50 ms of the machine's virtual time.
  void watch(Machine& m) {
    check();
    machine_ = &m;
    slot_ = m.scheduler().add(&Interruption::tick, this);
    m.scheduler().schedule(slot_, m.now() + kInterval);
  }
  static void check() {
    if (signalled_) throw std::runtime_error("interrupted; the folder is left as it was");
  }

 private:
  static constexpr Ticks kInterval = kTicksPerSecond / 20;
  static void on_signal(int) { signalled_ = 1; }
  static void tick(void* self, Ticks when) {
    check();
    auto* i = static_cast<Interruption*>(self);
    i->machine_->scheduler().schedule(i->slot_, when + kInterval);
  }
  static inline volatile std::sig_atomic_t signalled_ = 0;
  struct sigaction old_int_ {
  }, old_term_{};
  Machine* machine_ = nullptr;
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
  DemoRunOptions o = options;
  // Only a program that never ends runs this long after its key.
  o.config.time_limit_seconds = o.key_at.value_or(0.0) + kHeadlessGraceSeconds;
  Interruption interruption;
  RenderFolder folder(o.render_dir);
  const std::string out = folder.staging();
  DemoPc demo_pc(o);
  Pc& pc = demo_pc.pc();
  Machine& m = pc.machine();
  interruption.watch(m);

  WavWriter wav;
  const std::string wav_path = (fs::path(out) / "demo.wav").string();
  if (!wav.open(wav_path, m.audio().host_rate()))
    throw std::runtime_error("cannot write into the folder '" + o.render_dir + "'");
  m.audio().set_sink(&wav);
  m.audio().set_flush_lag(AudioBus::kRenderFlushLag);
  DemoFrames frames(out, 1);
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
  if (!wav.close()) throw std::runtime_error("writing 'demo.wav' into '" + o.render_dir + "' failed");
  frames.finish();
  const bool sheet = frames.write_contact_sheet((fs::path(out) / "contact.png").string());
  Interruption::check();
  const int replaced = folder.commit();
  if (virtual_seconds) *virtual_seconds = seconds_from_ticks(m.now());
  if (o.summary) {
    std::cerr << "kova demo: " << seconds_from_ticks(m.now()) << " s rendered into " << o.render_dir << " (";
    if (frames.kept()) std::cerr << frames.kept() << (frames.kept() == 1 ? " frame, " : " frames, ");
    std::cerr << "demo.wav" << (sheet ? ", contact.png" : "") << ")";
    if (replaced) std::cerr << ", replacing the earlier render there";
    std::cerr << "\n";
  }
  return status;
}

int run_demo_live(const DemoRunOptions& options) {
  DemoRunOptions o = options;
  // Paced to real time the machine is idle most of the time: the FM chip is
  // synthesized on its own thread, whose hand-overs would cost more than it saves.
  o.config.opl2_thread = false;
  DemoPc demo_pc(o);
  Pc& pc = demo_pc.pc();
  Machine& m = pc.machine();
  LiveFrontend live;
  std::string error;
  if (!live.open(m, LiveOptions{"Kova demonstration", true, o.live_log}, error)) throw NoLiveWindow(error);
  if (!live.audio_error().empty())
    std::cerr << "kova demo: no audio device (" << live.audio_error()
              << "); the demonstration goes on without sound\n";
  m.audio().set_sink(live.audio_sink());
  pc.vga().add_frame_sink(live.frame_sink());
  int status = live.run([&] { return pc.run(demo::demo_main); });
  m.audio().render_until(m.now());
  m.audio().set_sink(nullptr);
  pc.vga().remove_frame_sink(live.frame_sink());
  live.finish();
  return status;
}

}  // namespace kova::tools
