// Raw sample files: recording the DSP's input into a DOS file (services 60,
// 69, 61) and playing a raw file as a voice (service 63).
#include "driver/digital/digital.h"
#include "driver/frame/dos_io.h"
#include "driver/frame/driver.h"
#include "pc/devices/sb/sb_ports.h"

namespace kova::driver {

void Digital::register_raw() {
  d_.set_service(KvService::kRawCapture, [this](Regs& r) { raw_capture(r); });
  d_.set_service(KvService::kRawCaptureStep, [this](Regs& r) { raw_capture_step(r); });
  d_.set_service(KvService::kRawCaptureEnd, [this](Regs& r) { raw_capture_end(r); });
  d_.set_service(KvService::kRawStreamFile, [this](Regs& r) { raw_stream(r); });
}

void Digital::abandon_recording() {
  voice_stop();
  if (record_handle != 0) {
    dos_close(d_.machine(), record_handle);  // what was written stays in the file
    record_handle = 0;
  }
  dsp_write(dsp_command::kSpeakerOn);  // the recording had turned the speaker off
}

void Digital::raw_capture(Regs& r) {
  Machine& m = d_.machine();
  // Rates below 16 Hz have no time constant; a start needs a detected DSP.
  if (r.bx < 16 || !detected()) {
    r.ax = kServiceFailed;
    return;
  }
  pack_mode = 0;
  time_constant = time_constant_for(r.bx);
  if (record_handle != 0) {  // a recording still open: its file is closed, not lost
    dos_close(m, record_handle);
    record_handle = 0;
  }
  DosResult c = dos_create(m, FarPtr(r.es, r.di));
  if (c.carry) {
    r.ax = kServiceFailed;
    return;
  }
  record_handle = c.ax;
  fill_offset = 0;
  voice_active = 1;
  take_ring();
  record_start();
  r.ax = 0;
}

void Digital::raw_capture_step(Regs& r) {
  // Without a recording there is nothing to write (and no handle to write to).
  if (record_mode == 0 || record_handle == 0) {
    r.ax = kServiceFailed;
    return;
  }
  std::uint16_t n = dma_played_span();
  if (n == 0) {
    r.ax = 0;
    return;
  }
  Machine& m = d_.machine();
  DosResult w = dos_write(m, record_handle, ring_ptr + fill_offset, n);
  if (w.carry || w.ax < n) {
    dos_close(m, record_handle);
    record_handle = 0;
    voice_stop();
    dsp_write(dsp_command::kSpeakerOn);
    voice_active = 0;
    r.ax = kServiceFailed;
    return;
  }
  r.ax = 0;
}

void Digital::raw_capture_end(Regs& r) {
  voice_stop();
  if (record_handle == 0) {
    r.ax = kServiceFailed;
    return;
  }
  dos_close(d_.machine(), record_handle);
  record_handle = 0;
  r.ax = 0;
}

void Digital::raw_stream(Regs& r) {
  // Refused before anything changes: a rate below 16 Hz, a pack mode
  // without a DSP command, no detected DSP.
  if (r.bx < 16 || r.al() > 3 || !detected()) {
    r.ax = kServiceFailed;
    return;
  }
  if (record_mode != 0) abandon_recording();  // a start would record instead of play
  if (!source_open_name(FarPtr(r.es, r.di))) {
    r.ax = kServiceFailed;
    return;
  }
  pack_mode = r.al();
  time_constant = time_constant_for(r.bx);
  fill_offset = 0;
  fill_count = kRingBytes;
  block_state = 2;
  ring_data = 0;
  block_remaining = 0xFFFFFFFF;  // the whole source is one block of sound data
  voice_fill();
  voice_active = 1;
  take_ring();
  dma_start();
  r.ax = 0;
}

}  // namespace kova::driver
