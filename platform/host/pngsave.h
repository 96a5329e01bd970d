// Saves a 640x480 RGB565 picture (rows of `stride` pixels) as an 8-bit RGB PNG.
#pragma once

#include <cstdint>

bool pngSave565(const char* path, const uint16_t* pixels, int width, int height, int stride);
