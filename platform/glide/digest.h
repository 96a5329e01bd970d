// A digest of the picture on screen, for comparing whole runs frame by frame.
#pragma once

#include <cstdint>

#include "glide.h"

// XXH64 (seed 0) of a frame's pixels as little-endian 16-bit values, rows top
// to bottom: the front buffer as the host keeps it, at the device's size
// (glideFrameWidth x glideFrameHeight).
uint64_t glideFrameDigest(const FxU16* frame);
