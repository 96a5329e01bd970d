// Filters that make one picture from another in main memory.
#pragma once

#include <cstdint>

#include "image.h"

// Horizontal box blur of radius r: each output pixel is the per-component
// floor average of the 2r + 1 pixels around it in its own row, the row's edge
// pixel standing in for columns outside it. Radius 0 or below copies. Stores a
// new block in image->pixels (the old one is not released) and returns it.
uint16_t* imageBlur(int32_t r, int32_t w, int32_t h, const uint16_t* src, Image565* image);

// Writes src zoomed about its centre (w / 2, h / 2) by 1 / s into dst:
// s = 1 copies, s = 0.5 shows the middle half at twice the size, s = 0 fills
// with the centre pixel. s is held to 0-1. src and dst are different blocks
// of w x h pixels.
void imageZoom(float s, int32_t w, int32_t h, const uint16_t* src, uint16_t* dst);
