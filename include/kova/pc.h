#pragma once
/// @file
/// The virtual PC a Kova program runs on (kova::Pc, kova::PcConfig), the
/// runtime library its code calls (kova::rtl), and the host-side sinks that
/// write what the PC sounded to a WAV file (kova::WavWriter) and the frames
/// its VGA displayed to PNG files (kova::PngFrameSink).
#include "kova/version.h"
#include "pc/host/png_frames.h"
#include "pc/host/wav_file.h"
#include "pc/pc.h"
