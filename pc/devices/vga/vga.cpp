#include "pc/devices/vga/vga.h"

#include <algorithm>

#include "pc/machine/io_bus.h"
#include "pc/machine/scheduler.h"
#include "pc/memory/memory.h"

namespace kova {

namespace {

std::uint8_t read_thunk(void* self, std::uint16_t port) { return static_cast<Vga*>(self)->read_port(port); }
void write_thunk(void* self, std::uint16_t port, std::uint8_t value) {
  static_cast<Vga*>(self)->write_port(port, value);
}
std::uint8_t memory_read_thunk(void* self, std::uint16_t offset) {
  return static_cast<Vga*>(self)->read_memory(offset);
}
void memory_write_thunk(void* self, std::uint16_t offset, std::uint8_t value) {
  static_cast<Vga*>(self)->write_memory(offset, value);
}

}  // namespace

Vga::Vga(Scheduler& scheduler, Memory& memory) : scheduler_(scheduler), memory_(memory), vram_(0x10000, 0) {
  attach_window();
  retrace_slot_ = scheduler_.add(on_retrace, this);
  anchor_tick_ = scheduler_.now();
  set_mode(3);
}

void Vga::attach(IoBus& bus) {
  bus_ = &bus;
  PortHandler ports{read_thunk, write_thunk, this};
  bus.map(0x3C0, 16, ports);
  PortHandler sequencer{read_thunk, sequencer_port_write, this};
  sequencer.write16 = sequencer_port_write16;
  bus.map(0x3C4, 2, sequencer);
  bus.map(0x3B4, 2, ports);
  bus.map(0x3D4, 2, ports);
  // Input status 1 is what programs poll for the retrace: it tells the
  // machine how long its bits hold.
  PortHandler status = ports;
  status.stable_until = [](void* self, std::uint16_t port, std::uint8_t mask, Ticks now) -> Ticks {
    auto* vga = static_cast<Vga*>(self);
    if ((port == 0x3DA) != vga->misc_.colour_addresses()) return Scheduler::kNever;  // reads 0xFF
    return vga->status_stable_until(mask, now);
  };
  bus.map(0x3BA, 1, status);
  bus.map(0x3DA, 1, status);
}

void Vga::attach_window() {
  VgaWindowHandler window{memory_read_thunk, memory_write_thunk, this};
  if (write_path_ == WritePath::kUnchained) {
    window.direct_cells = vram_.data();
    window.direct_planes = &plane_bits_;
  }
  memory_.attach_vga(window);
}

Vga::~Vga() {
  memory_.attach_vga({});
  scheduler_.cancel(retrace_slot_);
  if (!bus_) return;
  bus_->unmap(0x3C0, 16);
  bus_->unmap(0x3B4, 2);
  bus_->unmap(0x3BA, 1);
  bus_->unmap(0x3D4, 2);
  bus_->unmap(0x3DA, 1);
}

std::uint8_t Vga::read_port(std::uint16_t port) {
  // The CRTC and input status 1 answer at 0x3Dx or 0x3Bx as the
  // miscellaneous output's address select says; the other address floats.
  bool colour = misc_.colour_addresses();
  switch (port) {
    case 0x3B4:
    case 0x3D4: return (port == 0x3D4) == colour ? crtc_.index : 0xFF;
    case 0x3B5:
    case 0x3D5:
      if ((port == 0x3D5) != colour) return 0xFF;
      return crtc_.index < vga::Crtc::kCount ? crtc_.regs[crtc_.index] : 0xFF;
    case 0x3BA:
    case 0x3DA: return (port == 0x3DA) == colour ? input_status1() : 0xFF;
    case 0x3C0: return attr_.index;
    case 0x3C1: return read_attribute_data();
    case 0x3C2: return 0x10;  // input status 0: switch sense set (a colour monitor), no retrace IRQ
    case 0x3C4: return seq_.index;
    case 0x3C5: return seq_.index < vga::Sequencer::kCount ? seq_.regs[seq_.index] : 0xFF;
    case 0x3C6: return dac_.pel_mask;
    case 0x3C7: return dac_state();
    case 0x3C8: return dac_.write_index;
    case 0x3C9: return read_dac_data();
    case 0x3CC: return misc_.value;
    case 0x3CE: return gc_.index;
    case 0x3CF: return gc_.index < vga::Graphics::kCount ? gc_.regs[gc_.index] : 0xFF;
    default: return 0xFF;
  }
}

void Vga::write_port(std::uint16_t port, std::uint8_t value) {
  bool colour = misc_.colour_addresses();
  switch (port) {
    case 0x3B4:
    case 0x3D4:
      if ((port == 0x3D4) == colour) crtc_.index = value & 0x3F;
      break;
    case 0x3B5:
    case 0x3D5:
      if ((port == 0x3D5) == colour) write_crtc(value);
      break;
    case 0x3C0: write_attribute(value); break;
    case 0x3C2: write_misc(value); break;
    case 0x3C4: seq_.index = value & 0x07; break;
    case 0x3C5: write_sequencer(value); break;
    case 0x3C6:
      dac_.pel_mask = value;
      rgb_table_dirty_ = true;
      break;
    case 0x3C7:
      dac_.read_index = value;
      dac_.component = 0;
      dac_.reading = true;
      break;
    case 0x3C8:
      dac_.write_index = value;
      dac_.component = 0;
      dac_.reading = false;
      break;
    case 0x3C9: write_dac_data(value); break;
    case 0x3CE: gc_.index = value & 0x0F; break;
    case 0x3CF: write_graphics(value); break;
    default: break;  // feature control (0x3BA/0x3DA writes) and the rest: nothing to do
  }
}

void Vga::add_frame_sink(FrameSink* sink) {
  if (sink && std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end()) sinks_.push_back(sink);
}

void Vga::remove_frame_sink(FrameSink* sink) {
  sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
}

void Vga::set_plane_byte(int plane, std::uint16_t offset, std::uint8_t value) {
  std::uint32_t shift = 8u * std::uint32_t(plane & 3);
  vram_[offset] = (vram_[offset] & ~(0xFFu << shift)) | (std::uint32_t(value) << shift);
}

}  // namespace kova
