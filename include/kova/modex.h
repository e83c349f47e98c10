#pragma once
/// @file
/// The Kova Mode-X graphics library: 320 x 240 pixels in 256 colours with
/// four pages of video memory, through `mx_` functions. Declared in
/// modex/modex.h. A program that calls them runs on a virtual PC (<kova/pc.h>).
#include "kova/version.h"
#include "modex/modex.h"
