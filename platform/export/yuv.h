// The H.264 picture: an RGB565 show frame as YUV 4:2:0 planes (BT.709,
// limited range), scaled up by a whole factor with nearest neighbour. Each
// sample takes the show pixel its top-left corner falls in, so the halved
// chroma of a doubled frame holds every show pixel's own colour.
#pragma once

#include <cstdint>

// The colour tables, made once by FFmpeg's colour converter itself (exact
// rounding): the planes then hold the converter's own values. False when it
// cannot be set up.
bool videoYuvMakeTables(void);

// front: width x height pixels, rows packed. planes[0] is luma (width x scale
// by height x scale samples), planes[1] and [2] the chroma (half that each
// way, rounded down), rows `strides[i]` bytes apart.
void videoYuvFill(const uint16_t* front, int width, int height, int scale, uint8_t* const planes[3],
                  const int strides[3]);
