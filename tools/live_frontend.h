#pragma once
// The live front end: the audio bus played in real time on the host's audio
// device, and (when asked for) a window that shows the VGA's frames and sends
// the host's keys to the PC's keyboard. It paces virtual time against the
// host; nothing else in Kova reads the host clock.
//
// Sound leads: the machine runs a little ahead of the audio device, and each
// frame waits until the sound of its moment leaves the device, so picture and
// sound stay together. Without an audio device the window is paced by the
// host's clock. A live run has no virtual-time limit: it lasts until its
// program ends.
//
// Sound only, with no display needed (a player):
//
//   LiveFrontend live;
//   std::string error;
//   if (!live.open(machine, LiveOptions{"kova play", false}, error)) ...;  // no audio device
//   machine.audio().set_sink(live.audio_sink());
//   live.run([&] { return pc.run(main); });
//   machine.audio().render_until(machine.now());
//   machine.audio().set_sink(nullptr);
//   live.finish();  // plays what the device still holds, then closes
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kova {
class Machine;
class FrameSink;
class AudioSink;
}  // namespace kova

namespace kova::tools {

struct LiveOptions {
  std::string title = "Kova";
  // A window with the VGA's frames and the keyboard; false: sound only.
  bool window = true;
  // Where to write a timing log of the run (each frame shown and when its
  // sound left the device, each key, each underrun, then a summary that also
  // goes to stderr); empty: none.
  std::string log_path;
};

class LiveFrontend {
 public:
  // This build has the live front end (SDL2 was found when it was configured).
  static bool built();
  // It has, and the environment names a display (DISPLAY, WAYLAND_DISPLAY or
  // SDL_VIDEODRIVER) where a window can be tried.
  static bool available();

  LiveFrontend();
  ~LiveFrontend();
  LiveFrontend(const LiveFrontend&) = delete;
  LiveFrontend& operator=(const LiveFrontend&) = delete;

  // Opens what `options` ask for and starts pacing `machine` (whose time
  // limit it lifts). With a window, false (with the reason in `error`) when
  // the display cannot be opened; a missing audio device only leaves the run
  // silent (audio_error() says why). Sound only, false when no audio device opens.
  bool open(Machine& machine, const LiveOptions& options, std::string& error);
  // The same with a title and window (`video`) or sound only.
  bool open(Machine& machine, const std::string& title, bool video, std::string& error) {
    return open(machine, LiveOptions{title, video, {}}, error);
  }
  // Why a window runs without sound, or empty.
  const std::string& audio_error() const;

  // Runs `program` (which runs the machine: `pc.run(main)`) and returns its
  // result. With a window the program runs on a thread of its own while the
  // calling thread serves the window (frames, keys, the close button), so a
  // window must be run through here; sound only, it runs on the calling thread.
  int run(const std::function<int()>& program);

  FrameSink* frame_sink();
  AudioSink* audio_sink();
  // True when open() found an audio device to play on.
  bool has_audio() const;
  // The program has ended: the device plays what it still holds and the
  // window shows its last frames (about a tenth of a second), then all closes.
  void finish();
  // Closes at once; what the device still holds is not played.
  void close();
  // The person closed the window (the program was sent Escape, and the sound stopped).
  bool window_closed() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kova::tools
