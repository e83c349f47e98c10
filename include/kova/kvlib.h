#pragma once
/// @file
/// The Kova call library: one `kv_` function per service of the sound
/// driver, which a program links and reaches through interrupt 0x63, and the
/// loaders that bring whole files into far memory. Declared in kvlib/kvlib.h.
/// A program that calls them runs on a virtual PC (<kova/pc.h>).
#include "kova/version.h"
#include "kvlib/kvlib.h"
