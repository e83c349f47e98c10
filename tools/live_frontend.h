#pragma once
// The live front end: a window that shows the VGA's frames at an integer
// scale, the audio bus played in real time, and host keys reaching the BIOS
// through the keyboard controller. It paces virtual time against the host
// clock; nothing else in Kova reads the host clock.
#include <memory>
#include <string>

namespace kova {
class Machine;
class FrameSink;
class AudioSink;
}  // namespace kova

namespace kova::tools {

class LiveFrontend {
 public:
  // True when this build has the live front end and a display can be opened.
  static bool available();

  LiveFrontend();
  ~LiveFrontend();
  LiveFrontend(const LiveFrontend&) = delete;
  LiveFrontend& operator=(const LiveFrontend&) = delete;

  // Opens the window (when `video`) and the audio device; false with a message
  // in `error` when that fails.
  bool open(Machine& machine, const std::string& title, bool video, std::string& error);
  FrameSink* frame_sink();
  AudioSink* audio_sink();
  // True when open() found an audio device to play on.
  bool has_audio() const;
  void close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kova::tools
