// The web page's way into the virtual PC, besides the kova command line
// itself (the page's player runs `kova play` through main, in a worker).
//
// kova_web_demo_run runs the demonstration live: the same program on the
// same PC as `kova demo`, its frames drawn on the page's canvas, its sound
// handed to Web Audio and the page's keys reaching the BIOS through the
// keyboard controller. Every 5 ms of virtual time the page is asked to pace
// it; the page holds it back (suspending the call, which WebAssembly's stack
// switching allows) while it is ahead of the sound the listener hears, so
// the browser paints, plays and takes keys in between.
#include <emscripten.h>

#include <exception>
#include <ostream>
#include <streambuf>
#include <string>

#include "demo/demo.h"
#include "pc/audio/audio_bus.h"
#include "pc/host/frame_sink.h"
#include "pc/pc.h"
#include "tools/demo_run.h"

// What the page provides (web/page/kova-page.js, through Module.kovaPage).
// A displayed frame: its DAC indexes and the palette's RGB triples, or
// (indexed null) a blank frame.
EM_JS(void, kova_web_frame,
      (double number, int width, int height, const std::uint8_t* indexed, const std::uint8_t* palette),
      { Module.kovaPage.frame(number, width, height, indexed, palette); });
EM_JS(void, kova_web_sound, (const std::int16_t* samples, int count), { Module.kovaPage.sound(samples, count); });
EM_JS(void, kova_web_console, (const char* text, int length), { Module.kovaPage.console(text, length); });
// Returns at once, or (as a suspending import) once the page lets virtual
// time go on.
EM_JS(void, kova_web_pace, (double virtual_seconds), { return Module.kovaPage.pace(virtual_seconds); });
// The next code the page's keyboard sends: a set-1 make or break code, with
// 0x100 added for a key that is sent after the E0 prefix; 0 for none.
EM_JS(int, kova_web_next_key, (), { return Module.kovaPage.nextKey(); });

namespace kova::web {

namespace {

constexpr Ticks kPaceInterval = kTicksPerSecond / 200;  // 5 ms of virtual time

// The program's console output, as it comes, to the page.
class PageConsole : public std::streambuf {
 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) {
      char ch = char(c);
      kova_web_console(&ch, 1);
    }
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    kova_web_console(s, int(n));
    return n;
  }
};

// The page as the PC's display, loudspeaker and keyboard.
class PageFrontend : public FrameSink, public AudioSink {
 public:
  explicit PageFrontend(Machine& machine) : machine_(machine) {
    machine_.keyboard().set_live(true);
    start_ = machine_.now();
    slot_ = machine_.scheduler().add(&PageFrontend::on_pace, this);
    machine_.scheduler().schedule(slot_, machine_.now() + kPaceInterval);
  }
  ~PageFrontend() override { machine_.scheduler().cancel(slot_); }

  bool wants(std::uint64_t) override { return true; }
  void frame(const VideoFrame& f) override {
    kova_web_frame(double(f.number), f.width, f.height, f.indexed, f.palette);
  }
  void write(const std::int16_t* samples, std::size_t count) override { kova_web_sound(samples, int(count)); }

 private:
  static void on_pace(void* self, Ticks when) { static_cast<PageFrontend*>(self)->pace(when); }

  void pace(Ticks when) {
    kova_web_pace(seconds_from_ticks(when - start_));
    while (int code = kova_web_next_key()) {
      if (code & 0x100) machine_.keyboard().send_now(0xE0);
      machine_.keyboard().send_now(std::uint8_t(code));
    }
    machine_.scheduler().schedule(slot_, when + kPaceInterval);
  }

  Machine& machine_;
  Ticks start_ = 0;
  int slot_ = -1;
};

}  // namespace

// Runs the demonstration until it ends (a key, or the end of its text);
// returns its exit status, or -1 after reporting on the console why the
// PC could not run it.
extern "C" EMSCRIPTEN_KEEPALIVE int kova_web_demo_run() {
  PageConsole console_buffer;
  std::ostream console(&console_buffer);
  try {
    tools::GeneratedAssets assets;
    PcConfig config;
    config.dos_folder = assets.folder();
    config.opl2_thread = false;  // one thread in the browser
    Pc pc(config, &console);
    pc.machine().set_time_limit(Scheduler::kNever);  // a person decides when it ends
    PageFrontend page(pc.machine());
    pc.machine().audio().set_sink(&page);
    pc.vga().add_frame_sink(&page);
    int status = pc.run(demo::demo_main);
    pc.vga().remove_frame_sink(&page);
    pc.machine().audio().set_sink(nullptr);
    return status;
  } catch (const GuestFault& e) {
    console << "kova demo: the virtual PC stopped: " << e.what() << "\n";
  } catch (const std::exception& e) {
    console << "kova demo: " << e.what() << "\n";
  }
  return -1;
}

}  // namespace kova::web
