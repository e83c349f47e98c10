#include "tools/live_frontend.h"

#include "pc/audio/audio_bus.h"
#include "pc/host/frame_sink.h"
#include "pc/machine/machine.h"

#if KOVA_HAVE_SDL2
#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>
#endif

namespace kova::tools {

#if KOVA_HAVE_SDL2

namespace {
constexpr Ticks kPaceInterval = kTicksPerSecond / 200;  // 5 ms of virtual time
constexpr double kAudioAheadSeconds = 0.08;             // audio queued ahead of the speaker

ScanKey scan_key_for_sdl(SDL_Keycode key) {
  switch (key) {
    case SDLK_ESCAPE: return ScanKey{0x01, 27};
    case SDLK_RETURN: return ScanKey{0x1C, 13};
    case SDLK_BACKSPACE: return ScanKey{0x0E, 8};
    case SDLK_TAB: return ScanKey{0x0F, 9};
    default:
      if (key >= 32 && key < 127) return scan_key_for(char(key));
      return ScanKey{};
  }
}
}  // namespace

struct LiveFrontend::Impl : FrameSink, AudioSink {
  Machine* machine = nullptr;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int texture_w = 0, texture_h = 0;
  SDL_AudioDeviceID audio = 0;
  int audio_rate = 0;
  int slot = -1;
  bool video = false;
  bool quit_sent = false;
  Ticks start_virtual = 0;
  std::chrono::steady_clock::time_point start_host;

  bool wants(std::uint64_t) override { return video; }
  void frame(const VideoFrame& f) override {
    if (!renderer || !f.rgb) return;
    if (!texture || texture_w != f.width || texture_h != f.height) {
      if (texture) SDL_DestroyTexture(texture);
      texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, f.width, f.height);
      texture_w = f.width;
      texture_h = f.height;
    }
    SDL_UpdateTexture(texture, nullptr, f.rgb, f.width * 3);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
  }
  void write(const std::int16_t* samples, std::size_t count) override {
    if (audio) SDL_QueueAudio(audio, samples, Uint32(count * sizeof(std::int16_t)));
  }

  static void on_pace(void* self, Ticks when) { static_cast<Impl*>(self)->pace(when); }

  void pace(Ticks when) {
    pump_events();
    // Hold virtual time back to the host clock; with audio, to what the
    // device has left to play.
    double virtual_s = seconds_from_ticks(when - start_virtual);
    for (;;) {
      double host_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_host).count();
      double ahead = virtual_s - host_s;
      if (audio) {
        double queued = double(SDL_GetQueuedAudioSize(audio)) / 2.0 / double(audio_rate);
        ahead = queued - kAudioAheadSeconds;
        if (queued < 0.005 && virtual_s > host_s) ahead = 0;  // device starved: catch up
      }
      if (ahead <= 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(ahead > 0.004 ? 4 : 1));
      pump_events();
    }
    machine->scheduler().schedule(slot, when + kPaceInterval);
  }

  void pump_events() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT && !quit_sent) {
        // Closing the window presses Escape: programs that wait for a key end.
        machine->keyboard().press_now(ScanKey{0x01, 27});
        quit_sent = true;
      } else if (e.type == SDL_KEYDOWN && !e.key.repeat) {
        ScanKey k = scan_key_for_sdl(e.key.keysym.sym);
        if (k.scan) machine->keyboard().press_now(k);
      }
    }
  }
};

bool LiveFrontend::available() {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  return (display && *display) || (wayland && *wayland) || (driver && *driver);
}

LiveFrontend::LiveFrontend() : impl_(std::make_unique<Impl>()) {}
LiveFrontend::~LiveFrontend() { close(); }

bool LiveFrontend::open(Machine& machine, const std::string& title, bool video, std::string& error) {
  Impl& s = *impl_;
  Uint32 flags = SDL_INIT_AUDIO | (video ? SDL_INIT_VIDEO : 0);
  if (SDL_Init(flags) != 0) {
    error = SDL_GetError();
    return false;
  }
  s.machine = &machine;
  s.video = video;
  if (video) {
    s.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 720,
                                SDL_WINDOW_RESIZABLE);
    if (!s.window) {
      error = SDL_GetError();
      return false;
    }
    s.renderer = SDL_CreateRenderer(s.window, -1, 0);
    if (!s.renderer) {
      error = SDL_GetError();
      return false;
    }
    SDL_RenderSetLogicalSize(s.renderer, 320, 240);
    SDL_RenderSetIntegerScale(s.renderer, SDL_TRUE);
  }
  SDL_AudioSpec want{}, have{};
  want.freq = machine.audio().host_rate();
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 1024;
  s.audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (s.audio) {
    s.audio_rate = have.freq;
    SDL_PauseAudioDevice(s.audio, 0);
  }
  machine.keyboard().set_live(true);
  s.start_virtual = machine.now();
  s.start_host = std::chrono::steady_clock::now();
  s.slot = machine.scheduler().add(&Impl::on_pace, &s);
  machine.scheduler().schedule(s.slot, machine.now() + kPaceInterval);
  return true;
}

FrameSink* LiveFrontend::frame_sink() { return impl_.get(); }
AudioSink* LiveFrontend::audio_sink() { return impl_.get(); }
bool LiveFrontend::has_audio() const { return impl_->audio != 0; }

void LiveFrontend::close() {
  if (!impl_) return;
  Impl& s = *impl_;
  if (s.machine && s.slot >= 0) s.machine->scheduler().cancel(s.slot);
  s.slot = -1;
  if (s.audio) SDL_CloseAudioDevice(s.audio);
  if (s.texture) SDL_DestroyTexture(s.texture);
  if (s.renderer) SDL_DestroyRenderer(s.renderer);
  if (s.window) SDL_DestroyWindow(s.window);
  s.audio = 0;
  s.texture = nullptr;
  s.renderer = nullptr;
  s.window = nullptr;
  if (s.machine) SDL_Quit();
  s.machine = nullptr;
}

#else  // no SDL2 in this build

struct LiveFrontend::Impl {};
bool LiveFrontend::available() { return false; }
LiveFrontend::LiveFrontend() : impl_(std::make_unique<Impl>()) {}
LiveFrontend::~LiveFrontend() = default;
bool LiveFrontend::open(Machine&, const std::string&, bool, std::string& error) {
  error = "this build of kova has no live front end (SDL2 was not found when it was configured)";
  return false;
}
FrameSink* LiveFrontend::frame_sink() { return nullptr; }
AudioSink* LiveFrontend::audio_sink() { return nullptr; }
bool LiveFrontend::has_audio() const { return false; }
void LiveFrontend::close() {}

#endif

}  // namespace kova::tools
