// PNG writing for frame dumps and contact sheets (libpng).
#pragma once

#include <cstdint>

// RGB565 picture, rows of `stride` pixels, to an 8-bit RGB PNG.
bool pngWrite565(const char* path, const uint16_t* pixels, int width, int height, int stride);
// 8-bit RGB rows of width*3 bytes.
bool pngWriteRgb(const char* path, const uint8_t* rgb, int width, int height);
