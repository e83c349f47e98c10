#pragma once
/// @file
/// Where displayed frames go. At the start of every vertical retrace the VGA
/// asks each attached sink whether it wants the frame that is about to be
/// displayed; only when one does is the picture built (video memory through
/// the start address, row offset, scan doubling and the DAC) and handed over.
/// The frame's buffers belong to the VGA and are valid during the call only.
#include <cstdint>
#include <vector>

#include "pc/machine/clock.h"

namespace kova {

/// One displayed frame, as the VGA hands it to its sinks.
struct VideoFrame {
  std::uint64_t number = 0;  ///< vertical retraces before this one since power-on
  Ticks when = 0;            ///< virtual time at which its vertical retrace began
  double refresh_hz = 0;     ///< the display timing's frame rate
  int width = 0;             ///< pixels as the mode shows them (320 in mode 13h and Mode X)
  int height = 0;            ///< rows after scan doubling (200 or 240)
  /// width * height * 3 bytes: red, green, blue (8 bits each), rows top down.
  const std::uint8_t* rgb = nullptr;
  /// width * height DAC indexes, or null when the frame is blank (text
  /// modes, screen off, palette owned by the CPU).
  const std::uint8_t* indexed = nullptr;
  /// 256 * 3 bytes: the RGB colour of each index (the DAC through the pel
  /// mask, scaled to 8 bits); null with `indexed`.
  const std::uint8_t* palette = nullptr;
  std::uint16_t start_address = 0;  ///< the start address the frame was scanned from
};

/// What takes displayed frames: a file writer, a window, a test.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  /// Asked once per displayed frame; keep it cheap.
  virtual bool wants(std::uint64_t frame_number) = 0;
  /// The frame it wanted; its buffers are valid during the call only. An
  /// exception thrown here stops the program's run.
  virtual void frame(const VideoFrame& frame) = 0;
};

/// A copy of a frame, owned (tests, analysis, screenshots).
struct CapturedFrame {
  std::uint64_t number = 0;           ///< as VideoFrame::number
  Ticks when = 0;                     ///< as VideoFrame::when
  int width = 0;                      ///< as VideoFrame::width
  int height = 0;                     ///< as VideoFrame::height
  std::uint16_t start_address = 0;    ///< as VideoFrame::start_address
  std::vector<std::uint8_t> rgb;      ///< width * height * 3 bytes, as VideoFrame::rgb
  std::vector<std::uint8_t> indexed;  ///< empty for blank frames

  /// A copy of `f`'s picture.
  explicit CapturedFrame(const VideoFrame& f = {})
      : number(f.number), when(f.when), width(f.width), height(f.height), start_address(f.start_address) {
    std::size_t n = std::size_t(f.width) * std::size_t(f.height);
    if (f.rgb) rgb.assign(f.rgb, f.rgb + n * 3);
    if (f.indexed) indexed.assign(f.indexed, f.indexed + n);
  }
  /// The DAC index of pixel (x, y); the frame must not be blank.
  std::uint8_t index_at(int x, int y) const { return indexed[std::size_t(y) * width + x]; }
};

/// Keeps every frame it is offered, or only the last one.
class MemoryFrameSink : public FrameSink {
 public:
  /// Keeps every frame when `keep_all`, else only the last.
  explicit MemoryFrameSink(bool keep_all = false) : keep_all_(keep_all) {}
  /// Every frame is wanted.
  bool wants(std::uint64_t) override { return true; }
  /// Keeps a copy of `f`.
  void frame(const VideoFrame& f) override {
    if (!keep_all_) frames_.clear();
    frames_.emplace_back(f);
  }
  /// The frames kept, oldest first.
  const std::vector<CapturedFrame>& frames() const { return frames_; }
  /// Whether no frame has come yet.
  bool empty() const { return frames_.empty(); }
  /// The latest frame; there must be one.
  const CapturedFrame& last() const { return frames_.back(); }

 private:
  bool keep_all_;
  std::vector<CapturedFrame> frames_;
};

}  // namespace kova
