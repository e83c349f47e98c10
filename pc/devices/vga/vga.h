#pragma once
/// @file
/// The VGA: register groups, 256 KiB of video memory as four 64 KiB planes
/// behind the A000 window, display timing derived from the registers, and
/// the frame output.
///
/// Time: the beam runs at the dot clock from the moment the timing registers
/// were last changed. There is one scheduler event per frame, at the start of
/// vertical retrace; status reads compute the beam position from the time.
//
//   vga.cpp        construction, port decoding, the power-on state
//   misc.cpp       miscellaneous output, input status 0
//   sequencer.cpp  sequencer registers, map mask
//   crtc.cpp       CRT controller, write protection of registers 0-7
//   graphics.cpp   graphics controller
//   attribute.cpp  attribute controller and its index/data flip-flop
//   dac.cpp        colour look-up table (6-bit levels)
//   memory.cpp     CPU reads and writes of the planes: chain-4, unchained,
//                  write modes 0-3 with latches, read modes 0-1
//   timing.cpp     beam position in virtual time, input status 1, the
//                  vertical retrace event (start address latch, frame)
//   scan_out.cpp   the displayed picture: planes -> indexes -> RGB
//   bios_modes.cpp the video BIOS mode sets (mode 13h, mode 3)
#include <array>
#include <cstdint>
#include <vector>

#include "pc/devices/vga/registers.h"
#include "pc/host/frame_sink.h"
#include "pc/machine/clock.h"

namespace kova {

class IoBus;
class Memory;
class Scheduler;

/// Display timing as the registers define it. Positions are in dots of the
/// (possibly halved) dot clock; lines count scan lines from the top of the
/// display area.
struct DisplayTiming {
  std::int64_t dot_hz = 25'175'000;  ///< dot clock in Hz
  int char_dots = 8;                 ///< 8 or 9
  int line_dots = 800;               ///< horizontal total
  int display_dots = 640;            ///< horizontal display end
  int total_lines = 449;             ///< vertical total
  int display_lines = 400;           ///< vertical display end
  int retrace_start = 412;           ///< first line of vertical retrace
  int retrace_end = 414;             ///< first line after it

  /// Dots in one frame.
  std::int64_t frame_dots() const { return std::int64_t(line_dots) * total_lines; }
  /// Frames a second (about 70 in mode 13h, 60 in Mode X).
  double refresh_hz() const { return double(dot_hz) / double(frame_dots()); }
  /// Scan lines a second.
  double line_hz() const { return double(dot_hz) / double(line_dots); }
  /// Whether a vertical retrace falls inside the frame.
  bool has_retrace() const { return retrace_start < total_lines; }
  /// The same timing in every field.
  bool operator==(const DisplayTiming&) const = default;
};

/// The PC's VGA (Pc::vga()). A host program attaches frame sinks to it to
/// get the frames it displays (add_frame_sink()); its other members show
/// the card's registers and memory, for tests and tools.
class Vga {
 public:
  /// Takes the A000 window of `memory` and a slot of `scheduler`, and powers
  /// on in text mode 3 (as the video BIOS leaves it after POST).
  Vga(Scheduler& scheduler, Memory& memory);
  Vga(const Vga&) = delete;
  Vga& operator=(const Vga&) = delete;
  ~Vga();
  /// Maps the card's ports (0x3B4-0x3B5, 0x3BA, 0x3C0-0x3CF, 0x3D4-0x3D5,
  /// 0x3DA) on `bus`; they are unmapped when the card goes.
  void attach(IoBus& bus);

  // --- the video BIOS ---
  /// int 10h AH=00h: loads the registers, the default palette and clears video
  /// memory for mode 0x13 (320x200, 256 colours) or 3 (80x25 text). Other
  /// modes are not offered and leave the card as it is; returns false then.
  bool set_mode(std::uint8_t mode);
  /// The virtual time one mode set takes (2 ms): what its ~900 register
  /// writes and the cleared screen take on the real card.
  static constexpr Ticks kModeSetTicks = 2 * kTicksPerSecond / 1000;

  // --- frame output ---
  /// From the next vertical retrace on, `sink` is offered every displayed
  /// frame (its number is frames() at that retrace). The sink must outlive
  /// its attachment; remove it before it goes.
  void add_frame_sink(FrameSink* sink);
  /// Detaches `sink`; one that is not attached is ignored.
  void remove_frame_sink(FrameSink* sink);
  /// Builds the picture the current start address would show now (a
  /// screenshot), without waiting for a retrace.
  CapturedFrame snapshot();

  // --- observation (tests, tools) ---
  /// The miscellaneous output register.
  std::uint8_t misc_output() const { return misc_.value; }
  /// Sequencer register `index`.
  std::uint8_t sequencer(int index) const { return seq_.regs[index]; }
  /// CRT controller register `index`.
  std::uint8_t crtc(int index) const { return crtc_.regs[index]; }
  /// Graphics controller register `index`.
  std::uint8_t graphics(int index) const { return gc_.regs[index]; }
  /// Attribute controller register `index`.
  std::uint8_t attribute(int index) const { return attr_.regs[index]; }
  /// Entry `index` of the DAC as red, green, blue 6-bit levels.
  std::array<std::uint8_t, 3> dac(int index) const {
    return {dac_.levels[index * 3], dac_.levels[index * 3 + 1], dac_.levels[index * 3 + 2]};
  }
  /// Byte `offset` of video memory plane `plane` (0 to 3).
  std::uint8_t plane_byte(int plane, std::uint16_t offset) const {
    return std::uint8_t(vram_[offset] >> (8 * plane));
  }
  /// Sets byte `offset` of plane `plane`, bypassing the CPU's write path.
  void set_plane_byte(int plane, std::uint16_t offset, std::uint8_t value);
  /// The display timing the registers define now.
  const DisplayTiming& timing() const { return timing_; }
  /// The start address in effect: latched from CRTC 0Ch/0Dh at the start of
  /// the last vertical retrace.
  std::uint16_t displayed_start() const { return latched_start_; }
  /// Vertical retraces since power-on (the next frame's number).
  std::uint64_t frames() const { return frames_; }
  /// Beam position now: the scan line.
  int beam_line() const;
  /// Beam position now: the dot within the scan line.
  int beam_dot() const;

  /// Port access (the machine's port handlers call these): a read.
  std::uint8_t read_port(std::uint16_t port);
  /// Port access: a write.
  void write_port(std::uint16_t port, std::uint8_t value);
  /// CPU access to the A000 window (offset within it): a read.
  std::uint8_t read_memory(std::uint16_t offset);
  /// CPU access to the A000 window: a write.
  void write_memory(std::uint16_t offset, std::uint8_t value);

 private:
  // kUnchained writes are done by the memory itself (VgaWindowHandler).
  enum class WritePath : std::uint8_t { kUnchained, kChain4, kGeneral, kNone };

  // register groups
  void write_misc(std::uint8_t value);
  void write_sequencer(std::uint8_t value);
  void write_crtc(std::uint8_t value);
  void write_graphics(std::uint8_t value);
  void write_attribute(std::uint8_t value);
  std::uint8_t read_attribute_data() const;
  void write_dac_data(std::uint8_t value);
  std::uint8_t read_dac_data();
  std::uint8_t dac_state() const;
  // memory
  void update_write_path();
  void set_map_mask_bits() { plane_bits_ = vga::spread_planes(seq_.map_mask()); }
  static void sequencer_port_write(void* self, std::uint16_t port, std::uint8_t value);
  static void sequencer_port_write16(void* self, std::uint16_t port, std::uint16_t value);
  void attach_window();
  bool window_enabled() const { return gc_.memory_map() <= 1; }
  // timing
  void retime();
  DisplayTiming derive_timing() const;
  std::int64_t dot_at(Ticks t) const;
  Ticks tick_at(std::int64_t dot) const;
  void arm_retrace(std::int64_t after_dot);
  static void on_retrace(void* self, Ticks when);
  std::uint8_t input_status1();
  Ticks status_stable_until(std::uint8_t mask, Ticks now) const;
  // scan-out
  void build_frame(std::uint64_t number, Ticks when);
  void render_indexed(std::uint8_t* out, int width, int height) const;
  void update_rgb_table();
  bool frame_is_blank() const;
  void frame_size(int& width, int& height) const;

  Scheduler& scheduler_;
  Memory& memory_;
  IoBus* bus_ = nullptr;  // where attach() mapped the ports
  vga::Misc misc_;
  vga::Sequencer seq_;
  vga::Crtc crtc_;
  vga::Graphics gc_;
  vga::Attribute attr_;
  vga::Dac dac_;

  // Video memory: one 32-bit cell per address, plane k in bits 8k..8k+7, so
  // a map-masked write and a latch load are one operation each.
  std::vector<std::uint32_t> vram_;
  std::uint32_t latch_ = 0;
  WritePath write_path_ = WritePath::kNone;
  std::uint32_t plane_bits_ = 0;  // the map mask spread to bytes

  DisplayTiming timing_;
  Ticks anchor_tick_ = 0;        // the beam was at anchor_dot_ at this time
  std::int64_t anchor_dot_ = 0;  // dots from the top of a frame
  std::int64_t next_retrace_dot_ = 0;
  int retrace_slot_ = -1;
  std::uint16_t latched_start_ = 0;
  std::uint64_t frames_ = 0;

  std::vector<FrameSink*> sinks_;
  std::vector<FrameSink*> wanting_;
  std::vector<std::uint8_t> frame_indexed_;
  std::vector<std::uint8_t> frame_rgb_;
  std::array<std::uint8_t, 256 * 3> rgb_table_{};  // DAC levels scaled to 8 bits
  bool rgb_table_dirty_ = true;
};

}  // namespace kova
