// PNG writing for screenshots, frame dumps and contact sheets (libpng).
#pragma once

#include <cstdint>

// An RGB565 picture (rows of `stride` pixels) as an 8-bit RGB PNG; each
// component widened with its top bits repeated, so white stays 255.
bool pngSave565(const char* path, const uint16_t* pixels, int width, int height, int stride);
// 8-bit RGB rows of width * 3 bytes.
bool pngSaveRgb(const char* path, const uint8_t* rgb, int width, int height);
