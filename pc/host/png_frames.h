#pragma once
/// @file
/// A frame sink that writes chosen displayed frames as PNG files named
/// frame_NNNNNN.png (the frame number, six digits at least) in a folder.
#include <cstdint>
#include <set>
#include <string>

#include "pc/host/frame_sink.h"

namespace kova {

/// A frame sink that writes chosen displayed frames as PNG files (indexed
/// colour for 256-colour frames). Attach it with Vga::add_frame_sink(); the
/// VGA offers it each frame at the start of the vertical retrace that
/// displays it.
class PngFrameSink : public FrameSink {
 public:
  /// Every n-th frame from frame `first` on (n >= 1).
  static PngFrameSink every(std::string folder, std::uint64_t n, std::uint64_t first = 0);
  /// Exactly the listed frame numbers.
  static PngFrameSink listed(std::string folder, std::set<std::uint64_t> numbers);

  /// Whether frame `number` is one of the chosen.
  bool wants(std::uint64_t number) override;
  /// Writes the file; throws std::runtime_error when it cannot.
  void frame(const VideoFrame& frame) override;

  /// The file that frame `number` is written to: FOLDER/frame_NNNNNN.png.
  std::string path_for(std::uint64_t number) const;
  /// The number of files written so far.
  std::uint64_t written() const { return written_; }

 private:
  PngFrameSink(std::string folder, std::uint64_t every, std::uint64_t first, std::set<std::uint64_t> numbers);

  std::string folder_;
  std::uint64_t every_ = 0;  // 0: the listed numbers only
  std::uint64_t first_ = 0;
  std::set<std::uint64_t> numbers_;
  std::uint64_t written_ = 0;
};

}  // namespace kova
