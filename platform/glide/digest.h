// A digest of the picture on screen, for comparing whole runs frame by frame.
#pragma once

#include <cstdint>

// XXH64 (seed 0) of the front buffer's pixels (the device's size) as little-endian
// 16-bit values, rows top to bottom.
uint64_t glideFrameDigest(void);
